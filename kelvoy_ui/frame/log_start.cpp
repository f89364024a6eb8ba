/*
 * Chooses where this run's log goes and turns the outcome into the window's first line. StartLog
 * tries the folder beside the executable, then the user's own, each through OpenIn, and keeps the
 * two causes apart so that the returned text can name both. Paths are handled as UTF-8 strings and
 * become QString for display.
 */
#include "log_start.h"

#include <QDir>

#include <string>

#include "log_level.h"
#include "log_line.h"
#include "log_manager.h"
#include "make_directories.h"
#include "user_log_dir.h"

namespace kelvoy {

namespace {

const char kLogFileName[] = "kelvoy.log";

std::string Utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

QString Text(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

// Makes dir and opens the facility on the log file in it; false with the
// cause in reason.
bool OpenIn(const std::string &dir, bool userOnly, std::string &reason)
{
    // Stops at the first failure: Init does not run on a folder that could not be made, so it
    // cannot overwrite the cause in reason.
    return MakeDirectories(dir, userOnly, reason) &&
           LogManager::Instance().Init(dir + "/" + kLogFileName, LOG_LEVEL_TRACE, &reason);
}

} // namespace

QString StartLog(const QString &exeDir)
{
    const std::string besideExe = Utf8(exeDir) + "/log";
    std::string reason;
    if (OpenIn(besideExe, false, reason))
        return QString();
    const QString notWritten =
        QStringLiteral("%1 cannot be written (%2)").arg(QDir::toNativeSeparators(Text(besideExe)), Text(reason));

    const std::string userDir = UserLogDir();
    if (userDir.empty())
        return QStringLiteral("This run is not logged: %1; the user's own log folder is unknown").arg(notWritten);
    std::string userReason;
    if (!OpenIn(userDir, true, userReason)) {
        return QStringLiteral("This run is not logged: %1; %2 cannot be written (%3)")
            .arg(notWritten, QDir::toNativeSeparators(Text(userDir)), Text(userReason));
    }
    // The second OpenIn has succeeded by now, so this line goes to the user's log.
    LOG_WARNING << besideExe << " cannot be written (" << reason << "); this run logs here";
    return QStringLiteral("Log: %1; %2").arg(QDir::toNativeSeparators(Text(userDir + "/" + kLogFileName)), notWritten);
}

} // namespace kelvoy
