// Discovery: the launcher records, then the game each launcher's store names.
#include "launcher_discovery.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "launcher_catalogue.h"
#include "log_line.h"
#include "run_texts.h"
#include "utf8.h"
#include "app_data_dir.h"
#include "wine_path.h"
#include "veskkv_data.h"

namespace kelvoy {

namespace {

// The folder through which this process reaches the install folder the
// launcher stored: the path itself, or on Linux a Windows path followed
// through the drive links of the Wine prefix that holds the launcher's data.
// Empty, with a warning saying why, when no folder of this machine can be
// meant, or when stop is set while a long path is followed.
QString AccessDirOf(const QString &installDir, const QString &dataDir, const std::atomic<bool> &stop)
{
    if (installDir.isEmpty())
        return QString();
    const std::string stored = Utf8(installDir);
    if (static_cast<std::size_t>(installDir.size()) > kMaxWindowsPathUnits) {
        LOG_WARNING << stored << " is longer than Windows allows";
        return QString();
    }
    // Qt would read ":/..." as one of the program's own resources.
    if (installDir.startsWith(QLatin1Char(':'))) {
        LOG_WARNING << stored << " is not a folder on disk";
        return QString();
    }
    const InstallPathAccess access = ReachInstallPath(stored, Utf8(dataDir), &stop);
    switch (access.kind) {
    case InstallPathAccess::Kind::Refused:
        LOG_WARNING << access.reason;
        return QString();
    case InstallPathAccess::Kind::Mapped:
        if (!access.path.empty())
            LOG_INFO << stored << " -> " << access.path;
        return QString::fromStdString(access.path);
    case InstallPathAccess::Kind::AsStored:
        break;
    }
    // A relative path would be taken from this process's working folder,
    // which is no game folder of the launcher's. (On Windows "\\server\share"
    // is absolute: a game on a network share is real.)
    if (QDir::isRelativePath(installDir) && !installDir.startsWith(QLatin1String("\\\\"))) {
        LOG_WARNING << stored << " is not an absolute path";
        return QString();
    }
    return installDir;
}

// The install folder the launcher's store names, exactly as stored; empty,
// with a warning, when the value is no JSON object or has no such member.
QString ReadInstallPath(const QString &value)
{
    const QJsonDocument document = QJsonDocument::fromJson(value.toUtf8());
    if (document.isNull() || !document.isObject()) {
        LOG_WARNING << "game data value invalid ";
        return QString();
    }
    const QJsonObject object = document.object();
    if (!object.contains(QStringLiteral("persistentInstallPath"))) {
        LOG_WARNING << "persistentInstallPath not exist ";
        return QString();
    }
    return object.value(QStringLiteral("persistentInstallPath")).toString();
}

} // namespace

QList<LauncherInfo> MakeV10LauncherInfoList(const QString &appDataDir)
{
    QList<LauncherInfo> launchers;
    for (const LauncherCatalogueRow &row : LauncherCatalogue()) {
        LauncherInfo info;
        info.name = row.name;
        info.isGlobal = row.isGlobal;
        if (!appDataDir.isEmpty()) {
            const QString candidate = LauncherDataDirCandidate(appDataDir, row.location);
            if (QFileInfo(candidate).isDir())
                info.dataDir = candidate;
            else
                LOG_WARNING << Utf8(candidate) << " not exist";
        }
        if (!info.dataDir.isEmpty()) {
            info.needScan = true;
            LOG_INFO << row.foundLogText << Utf8(info.dataDir);
        }
        launchers.append(info);
    }
    return launchers;
}

QList<GameInfo> HandleAllLauncherInfo(const QList<LauncherInfo> &launchers, const ProgressReport &report,
                                      const std::atomic<bool> &stop)
{
    QList<GameInfo> games;
    const int n = launchers.size();
    for (int k = 1; k <= n; ++k) {
        // A stop leaves the remaining editions unread, so a close never waits
        // on a launcher's store.
        if (stop.load())
            break;
        const LauncherInfo &launcher = launchers.at(k - 1);
        QString message = QString::fromLatin1(runtext::kRepairTag) + launcher.name;
        if (launcher.needScan)
            message += QString::fromLatin1(runtext::kValid) + HandleV10Launcer(launcher, stop, games);
        else
            message += QString::fromLatin1(runtext::kInvalid);
        report(kLaunchersBand.At(static_cast<double>(k) / n), message);
    }
    return games;
}

QString HandleV10Launcer(const LauncherInfo &launcher, const std::atomic<bool> &stop, QList<GameInfo> &games)
{
    const QString storeFile = QStringLiteral("%1/%2").arg(launcher.dataDir, QStringLiteral("gamedata.dat"));
    if (!QFileInfo(storeFile).isFile()) {
        LOG_WARNING << Utf8(storeFile) << " not exist ";
        return QString::fromLatin1(runtext::kDataNotExist);
    }

    const std::string key = launcher.isGlobal ? "zund_global" : "zund_cn";
    const std::string raw = VeskkvData::GetDataValue("gamedata.dat", Utf8(launcher.dataDir), key, &stop);
    const QString text = QString::fromUtf8(raw.c_str());
    if (text.isEmpty()) {
        // The value is read as text up to its first NUL byte.
        if (!raw.empty())
            LOG_WARNING << Utf8(storeFile) << " value of " << key << " starts with a NUL byte ("
                        << std::to_string(raw.size()) << " bytes): read as empty";
        return QString::fromLatin1(runtext::kDataEmpty);
    }

    const QString installDir = ReadInstallPath(text);
    const QString accessDir = AccessDirOf(installDir, launcher.dataDir, stop);
    if (accessDir.isEmpty() || !QFileInfo(accessDir).isDir()) {
        LOG_WARNING << Utf8(installDir) << " not exist";
        return QString::fromLatin1(runtext::kGamePathNotExist);
    }

    games.append(
        GameInfo{launcher.name, installDir, launcher.isGlobal, accessDir == installDir ? QString() : accessDir});
    return QString::fromLatin1(runtext::kDataValid);
}

} // namespace kelvoy
