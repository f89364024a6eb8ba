/*
 * Lays out the test machine on disk one call at a time: each Add method makes the folders it needs
 * itself, and returns false at its first failed step, leaving earlier ones in place.
 */
#include "machine_layout.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "fixture_writer.h"

MachineLayout::MachineLayout(const QString &root, const QString &appData)
    : root_(root), appData_(appData.isEmpty() ? root + QStringLiteral("/appdata") : appData)
{}

QString MachineLayout::DataDir(const QString &edition) const
{
    return AppData() + QLatin1Char('/') + edition + QStringLiteral("/data");
}

bool MachineLayout::AddLauncher(const QString &edition, const QByteArray &key, const QString &installDir)
{
    // The folder comes first, so a store is written only once the folder it names exists.
    return QDir().mkpath(installDir) && AddLauncherValue(edition, key, installDir);
}

bool MachineLayout::AddLauncherValue(const QString &edition, const QByteArray &key, const QString &storedPath)
{
    if (!AddEmptyDataDir(edition))
        return false;
    const QJsonObject value{{QStringLiteral("persistentInstallPath"), storedPath}};
    return FixtureWriter::Write(DataDir(edition), QStringLiteral("gamedata.dat"), key,
                                QJsonDocument(value).toJson(QJsonDocument::Compact));
}

bool MachineLayout::AddEmptyDataDir(const QString &edition)
{
    return QDir().mkpath(DataDir(edition));
}

bool MachineLayout::AddPart(const QString &folder, const QString &name, qint64 size)
{
    // Constructing the QFile touches no disk, so mkpath() below still runs before open();
    // WriteOnly empties an existing part, so none of its old bytes survive.
    QFile part(folder + QLatin1Char('/') + name);
    // resize() extends with a hole: a 5 GB part takes no disk.
    return QDir().mkpath(folder) && part.open(QIODevice::WriteOnly) && part.resize(size);
}
