#pragma once

#include <QByteArray>
#include <QString>

// A throw-away machine under one folder: the application-data folder with the
// launcher editions' data (stores written by the fixture writer, in another
// process, as the launcher writes them) and the game install folders with
// their archive parts (sparse files: exact sizes cost no disk). Test thread.
class MachineLayout {
public:
    // appData: where the application-data folder is; "<root>/appdata" when empty.
    explicit MachineLayout(const QString &root, const QString &appData = QString());

    QString AppData() const { return appData_; }
    QString Games() const { return root_ + QStringLiteral("/games"); }

    // The data folder of an edition, relative path below the application-data
    // folder (for instance "Pellwick/Orvex/1_1").
    QString DataDir(const QString &edition) const;

    // Creates the edition's data folder and, under key, the launcher's game
    // data naming installDir (created too).
    bool AddLauncher(const QString &edition, const QByteArray &key, const QString &installDir);
    // The same with the install path stored as given, no folder created.
    bool AddLauncherValue(const QString &edition, const QByteArray &key, const QString &storedPath);
    // Creates the edition's data folder without a store.
    bool AddEmptyDataDir(const QString &edition);
    // Creates a part of the given size in folder; its bytes are all zero.
    bool AddPart(const QString &folder, const QString &name, qint64 size);

private:
    QString root_;
    QString appData_;
};
