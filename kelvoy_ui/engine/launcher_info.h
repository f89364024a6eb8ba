#pragma once

// The records discovery hands on: one per launcher edition, one per game found.

#include <QString>

namespace kelvoy {

// One launcher edition's place under the application-data folder.
struct LauncherLocation {
    QString company;
    QString product;
    QString subDir;
    bool standalone = false;
    QString majorVersion;
    QString minorVersion;
    QString gameBiz;
    QString gameId;
};

// One launcher candidate of a run.
struct LauncherInfo {
    QString dataDir;
    QString name;
    bool isGlobal = false;
    bool needScan = false;
};

// One game found through a launcher's data.
struct GameInfo {
    QString name;
    QString installDir; // exactly as the launcher stored it
    bool isGlobal = false;
    // Where the game's files are reached when it differs from installDir: on
    // Linux, a Windows path of a launcher under Wine, resolved through its prefix.
    QString accessDir;

    const QString &FileDir() const { return accessDir.isEmpty() ? installDir : accessDir; }
};

} // namespace kelvoy
