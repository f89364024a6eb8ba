#pragma once

// The worker thread that runs the whole check and repair once.

#include <atomic>

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include "game_res_catalogue.h"
#include "game_res_part_check.h"
#include "hash_meter.h"
#include "launcher_info.h"

namespace kelvoy {

// The thread that runs the whole check and repair once: discovery
// (launcher_discovery.h), then verification (game_res_repair.h), reporting
// only through its three signals. Created, started and asked to stop by the
// GUI thread; run() and every stage run on the worker's thread. The only
// datum both threads touch is exitRequested: false from construction, set
// once by RequestExit, never cleared, so a stop asked for at any time holds,
// before the run as well as during it.
class GameResWorker : public QThread {
    Q_OBJECT

public:
    // Checks the parts against catalogue (GameResCatalogue::Compiled(), the
    // program's own, or a test's).
    explicit GameResWorker(const GameResCatalogue &catalogue, QObject *parent = nullptr);
    ~GameResWorker() override;

    // Any thread. Sets the flag; each stage stops at its next check of it.
    void RequestExit();

    // The run's hashing so far, for a speed and a time left. Any thread.
    const HashMeter &Meter() const { return meter_; }

signals:
    void RepairLauncherGameResBegin();
    void RepairLauncherGameResProgress(double percent, QString msg);
    void RepairLauncherGameResEnd();
    // Each part's outcome as soon as it is decided (a stopped part has none),
    // before the pane's line for it.
    void RepairLauncherGameResPartDecided(PartOutcome outcome);
    // After the finished message of a run that was not stopped, before its
    // end: what it found and what to do next, one line each.
    void RepairLauncherGameResSummary(QStringList lines);

protected:
    void run() override;

private:
    void MakeGameResFileList();
    void Report(double percent, const QString &msg);

    // What each stage hands to the next.
    QList<LauncherInfo> launcherInfos;
    QList<GameInfo> gameInfos;
    GameResCatalogue gameResFiles;
    std::atomic<bool> exitRequested{false};

    const GameResCatalogue catalogueSource_;
    HashMeter meter_;
};

} // namespace kelvoy
