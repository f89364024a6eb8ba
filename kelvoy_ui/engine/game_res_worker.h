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
    // Checks the parts against the compiled catalogue.
    explicit GameResWorker(QObject *parent = nullptr);
    // Checks the parts against catalogue instead.
    explicit GameResWorker(const GameResCatalogue &catalogue, QObject *parent = nullptr);
    ~GameResWorker() override;

    // Any thread. Sets the flag; the verification loop stops at its next check.
    void RequestExit();

    // The stages of the run, in the order run() calls them; each runs on the
    // calling thread and hands its results to the next through the lists below.
    void MakeV10LauncherInfoList();
    void HandleAllLauncherInfo();
    QString HandleV10Launcer(const LauncherInfo &launcher);
    void MakeGameResFileList();
    void HandleAllGameInfo();
    QString RepairGameRes(const QString &installDir, bool isGlobal, double begin, double end,
                          const QString &gameTag);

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

    const GameResCatalogue catalogueSource_;
};
