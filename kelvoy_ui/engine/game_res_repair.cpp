// Verification and repair of every game found, row by row in catalogue order.
#include "game_res_repair.h"

#include <memory>
#include <string>
#include <vector>

#include <QFileInfo>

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

QString UserExit()
{
    return QStringLiteral(" user request exit");
}

QString PartPath(const QString &installDir, const GameResFileInfo &row)
{
    return QStringLiteral("%1/%2").arg(installDir, row.name);
}

QString RepairOneAtATime(const QString &installDir, const GameResFileList &files, double begin, double end,
                         const QString &gameTag, const ProgressReport &report, const std::atomic<bool> &stop)
{
    const int n = files.size();
    for (int u = 0; u < n; ++u) {
        if (stop.load())
            return UserExit();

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
        const PartOutcome outcome = CheckGameResPart(row, PartPath(installDir, row), progress, stop);
        if (outcome == PartOutcome::Stopped)
            return UserExit();
        reportRow(rowEnd, FinalPattern(outcome));
    }
    return QString();
}

// The parts of files opened for hashing together: parts[u] for row u, empty
// where none of the catalogue's size could be opened (that row is then
// checked on its own at its turn).
struct OpenedEdition {
    std::vector<std::unique_ptr<OpenedPart>> parts;
    std::vector<int> streamOf; // row -> stream, -1 for none
    std::vector<HashStream> streams;
    qint64 bytes = 0;
};

OpenedEdition OpenEdition(const QString &installDir, const GameResFileList &files)
{
    OpenedEdition edition;
    for (const GameResFileInfo &row : files) {
        auto part = std::make_unique<OpenedPart>();
        int stream = -1;
        if (OpenPartForHashing(row, PartPath(installDir, row), *part)) {
            stream = static_cast<int>(edition.streams.size());
            edition.streams.push_back({&part->file, row.size});
            edition.bytes += row.size;
        } else {
            part.reset();
        }
        edition.parts.push_back(std::move(part));
        edition.streamOf.push_back(stream);
    }
    return edition;
}

QString RepairTogether(const QString &installDir, const GameResFileList &files, double begin, double end,
                       const QString &gameTag, const ProgressReport &report, const std::atomic<bool> &stop,
                       const HashPlan &plan)
{
    OpenedEdition edition = OpenEdition(installDir, files);
    EditionHashing hashing(edition.streams, plan, stop);
    const std::string fastPath = plan.lanes ? plan.LanesName() : std::string();
    const int n = files.size();
    double percent = begin;
    const auto follow = [&](qint64 hashed) {
        percent = static_cast<double>(hashed) / edition.bytes * (end - begin) + begin;
        report(percent, QString());
    };
    for (int u = 0; u < n; ++u) {
        if (stop.load())
            return UserExit();
        const GameResFileInfo &row = files.at(u);
        const QString partPath = PartPath(installDir, row);
        const auto reportRow = [&](const char *pattern) { report(percent, PartMessage(pattern, gameTag, row.name)); };
        reportRow("%1 %2 to be check ...");
        LOG_INFO << Utf8(PartMessage("%1 will process %2", gameTag, row.name));
        PartOutcome outcome;
        if (edition.streamOf[u] < 0) {
            // Not opened with the others: checked on its own; the band waits.
            PartCheckProgress alone;
            alone.hashingBegins = [&]() { reportRow("%1 %2  to check md5"); };
            alone.chunkHashed = [](qint64, qint64) {};
            outcome = CheckGameResPart(row, partPath, alone, stop);
        } else {
            reportRow("%1 %2  to check md5");
            const StreamResult &hashed = hashing.WaitFor(edition.streamOf[u], follow);
            outcome = DecideHashedPart(row, partPath, *edition.parts[u], hashed, fastPath, stop);
        }
        if (outcome == PartOutcome::Stopped)
            return UserExit();
        if (edition.bytes == 0)
            percent = static_cast<double>(u + 1) / n * (end - begin) + begin;
        reportRow(FinalPattern(outcome));
    }
    return QString();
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
    if (stop.load())
        return UserExit();
    int present = 0; // parts there at the catalogue's size, to be hashed
    for (const GameResFileInfo &row : files) {
        const QFileInfo info(PartPath(installDir, row));
        present += info.isFile() && info.size() == row.size ? 1 : 0;
    }
    std::string why;
    const HashPlan plan = PlanHashing(Utf8(installDir), present, why);
    LOG_INFO << Utf8(gameTag) << " md5 path: " << plan.Name() << (why.empty() ? std::string() : ": " + why);
    return RepairGameRes(installDir, files, begin, end, gameTag, report, stop, plan);
}

QString RepairGameRes(const QString &installDir, const GameResFileList &files, double begin, double end,
                      const QString &gameTag, const ProgressReport &report, const std::atomic<bool> &stop,
                      const HashPlan &plan)
{
    return plan.threads == 0 ? RepairOneAtATime(installDir, files, begin, end, gameTag, report, stop)
                             : RepairTogether(installDir, files, begin, end, gameTag, report, stop, plan);
}
