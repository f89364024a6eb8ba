#pragma once

// Discovery: which launcher editions have data on this machine, and where
// each one installed the game. Functions of their inputs and a stop flag;
// they log what they find and run on the calling thread (the worker's).

#include <atomic>

#include <QList>
#include <QString>

#include "launcher_info.h"
#include "progress_report.h"

namespace kelvoy {

// The four launcher editions of the catalogue, in its order, each with its
// data folder under appDataDir when that folder exists (needScan set).
// appDataDir empty: no folder is looked at, and every edition is unscanned.
QList<LauncherInfo> MakeV10LauncherInfoList(const QString &appDataDir);

// The game that launcher's store names, when its install folder can be
// reached: appended to games. Returns the launcher's status text. `stop`
// ends a wait for the store's lock and the mapping of a long path.
QString HandleV10Launcer(const LauncherInfo &launcher, const std::atomic<bool> &stop, QList<GameInfo> &games);

// Reads every launcher with data, in order, reporting one line per launcher
// at its share of kLaunchersBand (15 to 30 percent for four); returns the games found. A stop leaves the
// remaining launchers unread.
QList<GameInfo> HandleAllLauncherInfo(const QList<LauncherInfo> &launchers, const ProgressReport &report,
                                      const std::atomic<bool> &stop);

} // namespace kelvoy
