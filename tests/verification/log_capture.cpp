/*
 * Hands a test the log lines written since it last asked. Open starts the log in a temporary
 * folder, and Take writes a numbered marker, then rereads the file until that marker's line is
 * there. g_consumed remembers where the previous Take stopped.
 */
#include "log_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "log_level.h"
#include "log_line.h"
#include "log_manager.h"
#include "log_file.h"

using namespace kelvoy;

namespace {

QTemporaryDir *g_dir = nullptr;
int g_marker = 0;
qint64 g_consumed = 0;

QString LogPath()
{
    return g_dir->filePath(QStringLiteral("kelvoy.log"));
}

void Close()
{
    // The log is closed before its folder is removed.
    LogManager::Instance().Uninit();
    delete g_dir;
    g_dir = nullptr;
}

} // namespace

void LogCapture::Open()
{
    if (g_dir)
        return;
    g_dir = new QTemporaryDir();
    LogManager::Instance().Init(LogPath().toStdString(), LOG_LEVEL_TRACE);
    // The facility stays open to the end; close it and remove the folder when
    // the application object goes.
    qAddPostRoutine(Close);
    // Drops what starting the log wrote, so the first caller's Take begins with its own lines.
    Take();
}

QStringList LogCapture::Take()
{
    const QString marker = QStringLiteral("log-capture-marker-%1").arg(++g_marker);
    LOG_INFO << marker.toStdString();

    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        QFile file(LogPath());
        if (file.open(QIODevice::ReadOnly) && file.seek(g_consumed)) {
            const QByteArray fresh = file.readAll();
            const int end = fresh.indexOf(marker.toUtf8());
            // The marker may be there before its line end; waiting for both means Parse gets whole
            // lines only.
            const int lineEnd = end < 0 ? -1 : fresh.indexOf('\n', end);
            if (lineEnd >= 0) {
                g_consumed += lineEnd + 1;
                QStringList lines = LogFile::Parse(fresh.left(lineEnd + 1)).Messages();
                lines.removeLast(); // the marker
                return lines;
            }
        }
        QTest::qWait(5);
    }
    return {QStringLiteral("log-capture: marker never reached the log file")};
}
