#pragma once

// Discovery: which launcher editions have data on this machine, and where
// each one installed the game. Functions of their inputs and a stop flag;
// they log what they find and run on the calling thread (the worker's).

#include <atomic>
#include <functional>

#include <QList>
#include <QString>

#include "launcher_info.h"

// A progress step of a run: the percentage (0 to 100) and a message for the
// window's pane, empty for a step that only moves the bar. Called on the
// thread that runs the stage.
using ProgressReport = std::function<void(double percent, const QString &msg)>;

// The four launcher editions of the catalogue, in its order, each with its
// data folder under appDataDir when that folder exists (needScan set).
// appDataDir empty: no folder is looked at, and every edition is unscanned.
QList<LauncherInfo> MakeV10LauncherInfoList(const QString &appDataDir);

// The game that launcher's store names, when its install folder can be
// reached: appended to games. Returns the launcher's status text. `stop`
// ends a wait for the store's lock and the mapping of a long path.
QString HandleV10Launcer(const LauncherInfo &launcher, const std::atomic<bool> &stop, QList<GameInfo> &games);

// Reads every launcher with data, in order, reporting one line per launcher
// from 15 to 30 percent; returns the games found. A stop leaves the
// remaining launchers unread.
QList<GameInfo> HandleAllLauncherInfo(const QList<LauncherInfo> &launchers, const ProgressReport &report,
                                      const std::atomic<bool> &stop);
