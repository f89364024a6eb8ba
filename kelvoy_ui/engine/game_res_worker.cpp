// The worker thread: runs discovery then verification once and reports.
#include "game_res_worker.h"

#include "app_data_dir.h"
#include "game_res_repair.h"
#include "launcher_discovery.h"
#include "log_line.h"
#include "log_manager.h"
#include "run_texts.h"
#include "utf8.h"

#include <exception>

namespace kelvoy {

namespace {

QString StageMessage(const char *pattern)
{
    return QString::fromLatin1(pattern).arg(QLatin1String(runtext::kRepairTag));
}

} // namespace

GameResWorker::GameResWorker(const GameResCatalogue &catalogue, QObject *parent)
    : QThread(parent), catalogueSource_(catalogue)
{
    qRegisterMetaType<PartOutcome>("PartOutcome");
}

GameResWorker::~GameResWorker() = default;

void GameResWorker::RequestExit()
{
    exitRequested.store(true);
}

void GameResWorker::Report(double percent, const QString &msg)
{
    emit RepairLauncherGameResProgress(percent, msg);
}

void GameResWorker::MakeGameResFileList()
{
    gameResFiles = catalogueSource_;
}

void GameResWorker::run()
{
    emit RepairLauncherGameResBegin();
    QStringList summary;
    // Nothing that goes wrong in a stage may end the process, or the run
    // without its end: a part is only removed once its own check is
    // complete, so whatever is thrown leaves every part not yet decided in
    // place.
    try {
        const ProgressReport report = [this](double percent, const QString &msg) { Report(percent, msg); };
        Report(kPreparePercent, StageMessage(runtext::kPrepare));
        const QString appData = QString::fromStdString(AppDataDir());
        launcherInfos = MakeV10LauncherInfoList(appData);
        Report(kLaunchersBand.begin, StageMessage(runtext::kScanLauncherInfo));
        gameInfos = HandleAllLauncherInfo(launcherInfos, report, exitRequested);
        Report(kGamesBand.begin, StageMessage(runtext::kScanGameInfo));
        MakeGameResFileList();
        const QString logDir = QString::fromStdString(LogManager::Instance().GetLogDir());
        PartRecord record(logDir.isEmpty() ? QString() : logDir + QStringLiteral("/parts.tsv"), &exitRequested);
        const QList<GameSummary> games =
            HandleAllGameInfo(gameInfos, gameResFiles, report, exitRequested, &record, &meter_,
                              [this](PartOutcome outcome) { emit RepairLauncherGameResPartDecided(outcome); });
        if (!exitRequested.load())
            summary = SummaryLines(games, appData);
    } catch (const std::exception &error) {
        LOG_ERROR << "the check ended early: " << error.what();
    } catch (...) {
        LOG_ERROR << "the check ended early: an unknown error";
    }
    Report(kGamesBand.end, StageMessage(runtext::kFinished));
    if (!summary.isEmpty()) {
        for (const QString &line : summary)
            LOG_INFO << "[summary] " << Utf8(line);
        emit RepairLauncherGameResSummary(summary);
    }
    emit RepairLauncherGameResEnd();
}

} // namespace kelvoy
