#pragma once

#include <atomic>

#include <QList>
#include <QString>
#include <QThread>

#include "game_res_catalogue.h"
#include "game_res_file_info.h"
#include "launcher_info.h"

// Runs the whole check and repair on its own thread and reports only through
// its three signals. Created, started and asked to stop by the GUI thread;
// run() and every stage run on the worker's thread. The only datum both
// threads touch is exitRequested.
class GameResWorker : public QThread {
    Q_OBJECT

public:
    explicit GameResWorker(QObject *parent = nullptr);
    ~GameResWorker() override;

    // Any thread. Sets the flag; the verification loop stops at its next check.
    void RequestExit();

    // Stages of the run, in the order run() calls them. Public so tests can
    // drive one stage on the calling thread.
    void MakeV10LauncherInfoList();
    void HandleAllLauncherInfo();
    QString HandleV10Launcer(const LauncherInfo &launcher);
    void MakeGameResFileList();
    void HandleAllGameInfo();
    QString RepairGameRes(const QString &installDir, bool isGlobal, double begin, double end,
                          const QString &gameTag);

    // Test seam: the catalogue MakeGameResFileList assigns from. Call before
    // start(); the compiled catalogue is the default.
    void SetGameResCatalogue(const GameResCatalogue &catalogue) { catalogueSource_ = catalogue; }
    // Test seam: the games HandleAllGameInfo walks, as discovery would have
    // appended them. Call before the stage runs, on the thread that runs it.
    void SetGameInfosForTesting(const QList<GameInfo> &games) { gameInfos = games; }

    const QList<LauncherInfo> &LauncherInfos() const { return launcherInfos; }
    const QList<GameInfo> &GameInfos() const { return gameInfos; }
    const GameResFileList &CnGameResFiles() const { return cnGameResFiles; }
    const GameResFileList &GlobalGameResFiles() const { return globalGameResFiles; }

signals:
    void RepairLauncherGameResBegin();
    void RepairLauncherGameResProgress(double percent, QString msg);
    void RepairLauncherGameResEnd();

protected:
    void run() override;

private:
    QList<LauncherInfo> launcherInfos;
    QList<GameInfo> gameInfos;
    GameResFileList cnGameResFiles;
    GameResFileList globalGameResFiles;
    std::atomic<bool> exitRequested{false};

    GameResCatalogue catalogueSource_ = GameResCatalogue::Compiled();
};
