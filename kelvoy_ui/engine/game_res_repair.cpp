// Verification and repair of every game found, row by row in catalogue order.
#include "game_res_repair.h"

#include "game_res_part_check.h"
#include "log_line.h"
#include "utf8.h"

namespace {

QString PartMessage(const char *pattern, const QString &gameTag, const QString &name)
{
    return QString::fromLatin1(pattern).arg(gameTag).arg(name);
}

// The row's last message for each way its check can end (a stop has none).
const char *FinalPattern(PartOutcome outcome)
{
    switch (outcome) {
    case PartOutcome::Missing:
        return "%1 %2 not exist, not need to repair";
    case PartOutcome::SizeDiffers:
        return "%1 %2 size not match, not need to repair";
    case PartOutcome::Matched:
        return "%1 %2 md5 matched, not need to repair";
    case PartOutcome::Removed:
        return "%1 %2 md5 not matched, repair success";
    case PartOutcome::RemoveFailed:
    case PartOutcome::Unproven:
        return "%1 %2 md5 not matched, repair failed";
    case PartOutcome::Vanished:
        return "%1 %2 not exist. not need to repair";
    case PartOutcome::Stopped:
        break;
    }
    return "";
}

} // namespace

void HandleAllGameInfo(const QList<GameInfo> &games, const GameResCatalogue &catalogue, const ProgressReport &report,
                    const std::atomic<bool> &stop)
{
    const int n = games.size();
    for (int i = 0; i < n; ++i) {
        const GameInfo &game = games.at(i);
        const double begin = static_cast<double>(i) / n * 70 + 30;
        const double end = static_cast<double>(i + 1) / n * 70 + 30;
        const QString gameTag = QStringLiteral("[game info] ") + game.name;
        report(begin, gameTag + QStringLiteral(" to check ..."));
        RepairGameRes(game.FileDir(), game.isGlobal ? catalogue.global : catalogue.cn, begin, end, gameTag,
                           report, stop);
        report(end, gameTag + QStringLiteral(" check finished"));
    }
}

QString RepairGameRes(const QString &installDir, const GameResFileList &files, double begin, double end,
                           const QString &gameTag, const ProgressReport &report, const std::atomic<bool> &stop)
{
    const QString userExit = QStringLiteral(" user request exit");
    const int n = files.size();

    for (int u = 0; u < n; ++u) {
        if (stop.load())
            return userExit;

        const GameResFileInfo &row = files.at(u);
        const double rowBegin = static_cast<double>(u) / n * (end - begin) + begin;
        const double rowEnd = static_cast<double>(u + 1) / n * (end - begin) + begin;
        const auto reportRow = [&](double percent, const char *pattern) {
            report(percent, PartMessage(pattern, gameTag, row.name));
        };
        reportRow(rowBegin, "%1 %2 to be check ...");
        LOG_INFO << Utf8(PartMessage("%1 will process %2", gameTag, row.name));

        PartCheckProgress progress;
        progress.hashingBegins = [&]() { reportRow(rowBegin, "%1 %2  to check md5"); };
        progress.chunkHashed = [&](qint64 chunk, qint64 chunks) {
            report(static_cast<double>(chunk) / chunks * (rowEnd - rowBegin) + rowBegin, QString());
        };
        const QString partPath = QStringLiteral("%1/%2").arg(installDir, row.name);
        const PartOutcome outcome = CheckGameResPart(row, partPath, progress, stop);
        if (outcome == PartOutcome::Stopped)
            return userExit;
        reportRow(rowEnd, FinalPattern(outcome));
    }
    return QString();
}
