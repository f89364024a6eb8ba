#include "game_res_worker.h"

namespace {

QString StageMessage(const char *pattern)
{
    return QString::fromLatin1(pattern).arg(QStringLiteral("[repair]"));
}

} // namespace

GameResWorker::GameResWorker(QObject *parent) : GameResWorker(GameResCatalogue::Compiled(), parent) {}

GameResWorker::GameResWorker(const GameResCatalogue &catalogue, QObject *parent)
    : QThread(parent), catalogueSource_(catalogue)
{
}

GameResWorker::~GameResWorker() = default;

void GameResWorker::RequestExit()
{
    exitRequested.store(true);
}

void GameResWorker::MakeGameResFileList()
{
    cnGameResFiles = catalogueSource_.cn;
    globalGameResFiles = catalogueSource_.global;
}

void GameResWorker::run()
{
    exitRequested.store(false);
    emit RepairLauncherGameResBegin();
    launcherInfos.clear();
    emit RepairLauncherGameResProgress(0, StageMessage("%1prepare..."));
    MakeV10LauncherInfoList();
    emit RepairLauncherGameResProgress(10, StageMessage("%1scan launcher info..."));
    HandleAllLauncherInfo();
    emit RepairLauncherGameResProgress(30, StageMessage("%1scan game info..."));
    HandleAllGameInfo();
    emit RepairLauncherGameResProgress(100, StageMessage("%1finished"));
    emit RepairLauncherGameResEnd();
}
