/*
 * Starts the desktop's file manager detached: Explorer with the log file selected on Windows,
 * xdg-open on its folder elsewhere. The result tells only whether that program started.
 */
#include "file_manager.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

namespace kelvoy {

bool ShowLogFileInFileManager(const QString &logFolder)
{
    const QString logFile = QDir::toNativeSeparators(QStringLiteral("%1/kelvoy.log").arg(logFolder));
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("explorer"), {QStringLiteral("/select,"), logFile}, logFolder);
#else
    Q_UNUSED(logFile);
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QDir::toNativeSeparators(logFolder)}, logFolder);
#endif
}

} // namespace kelvoy
