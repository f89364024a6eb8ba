// GameResWorker's verification stage: check each game's archive parts by
// existence, size and MD5, and delete the parts whose digest is wrong.
// Worker thread; exitRequested is read before each row and after each chunk.
#include "game_res_worker.h"

#include "game_res_part_check.h"
#include "log_line.h"
#include "utf8.h"

namespace {

// gameTag fills the pattern's %1 and name its %2, one arg call after the other, so a pattern
// passed here needs both markers in that numbering.
QString PartMessage(const char *pattern, const QString &gameTag, const QString &name)
{
    return QString::fromLatin1(pattern).arg(gameTag).arg(name);
}

// The row's last message for each way its check can end (a stop has none).
const char *FinalPattern(PartOutcome outcome)
{
    // With no default, an outcome added to PartOutcome but not listed here would end at the empty
    // pattern. Stopped ends there too, but RepairGameRes returns before asking for its text.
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

void GameResWorker::HandleAllGameInfo()
{
    MakeGameResFileList();
    const int n = gameInfos.size();
    for (int i = 0; i < n; ++i) {
        const GameInfo game = gameInfos.at(i);
        // The games share the 70 percent from 30 to 100 equally: of two games, the first runs from
        // 30 to 65 and the second from 65 to 100. Without the cast, i / n would be an integer
        // division and give 0 for each game. With no games the loop body, and so the division, is
        // not reached.
        const double begin = static_cast<double>(i) / n * 70 + 30;
        const double end = static_cast<double>(i + 1) / n * 70 + 30;
        const QString gameTag = QStringLiteral("[game info] ") + game.name;
        emit RepairLauncherGameResProgress(begin, gameTag + QStringLiteral(" to check ..."));
        // The returned text is not used, so a stop does not end this loop: later games still send
        // their two messages, while RepairGameRes returns at their first row.
        RepairGameRes(game.FileDir(), game.isGlobal, begin, end, gameTag);
        emit RepairLauncherGameResProgress(end, gameTag + QStringLiteral(" check finished"));
    }
}

QString GameResWorker::RepairGameRes(const QString &installDir, bool isGlobal, double begin,
                                     double end, const QString &gameTag)
{
    const QString userExit = QStringLiteral(" user request exit");
    const GameResFileList files = isGlobal ? globalGameResFiles : cnGameResFiles;
    const int n = files.size();

    for (int u = 0; u < n; ++u) {
        if (exitRequested.load())
            return userExit;

        const GameResFileInfo &row = files.at(u);
        // The game's range is split again by row: with begin 30, end 65 and five rows, row u = 1
        // runs from 37 to 44.
        const double rowBegin = static_cast<double>(u) / n * (end - begin) + begin;
        const double rowEnd = static_cast<double>(u + 1) / n * (end - begin) + begin;
        const auto report = [&](double percent, const char *pattern) {
            emit RepairLauncherGameResProgress(percent, PartMessage(pattern, gameTag, row.name));
        };
        report(rowBegin, "%1 %2 to be check ...");
        LOG_INFO << Utf8(PartMessage("%1 will process %2", gameTag, row.name));

        PartCheckProgress progress;
        progress.hashingBegins = [&]() { report(rowBegin, "%1 %2  to check md5"); };
        // Moves the percentage within the row's range and sends no text: chunk 3 of 4 in a row
        // from 37 to 44 gives 42.25. Both callbacks hold this iteration's locals by reference, so
        // they must not be called once it ends.
        progress.chunkHashed = [&](qint64 chunk, qint64 chunks) {
            emit RepairLauncherGameResProgress(static_cast<double>(chunk) / chunks * (rowEnd - rowBegin) + rowBegin,
                                               QString());
        };
        const QString partPath = QStringLiteral("%1/%2").arg(installDir, row.name);
        const PartOutcome outcome = CheckGameResPart(row, partPath, progress, exitRequested);
        if (outcome == PartOutcome::Stopped)
            return userExit;
        report(rowEnd, FinalPattern(outcome));
    }
    return QString();
}
