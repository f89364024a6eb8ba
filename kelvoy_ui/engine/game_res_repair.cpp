// Verification and repair of every game found, row by row in catalogue order.
#include "game_res_repair.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "edition_hashing.h"
#include "environment.h"
#include "free_space.h"
#include "game_res_part_check.h"
#include "log_line.h"
#include "run_texts.h"
#include "utf8.h"

namespace kelvoy {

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
        return runtext::kPartMissing;
    case PartOutcome::SizeDiffers:
        return runtext::kPartSizeDiffers;
    case PartOutcome::Matched:
        return runtext::kPartMatched;
    case PartOutcome::Removed:
        return runtext::kPartRemoved;
    case PartOutcome::RemoveFailed:
    case PartOutcome::Unproven:
        return runtext::kPartNotRepaired;
    case PartOutcome::Vanished:
        return runtext::kPartVanished;
    case PartOutcome::Stopped:
        break;
    }
    return "";
}

QString UserExit()
{
    return QString::fromLatin1(runtext::kUserExit);
}

QString PartPath(const QString &installDir, const GameResFileInfo &row)
{
    return QStringLiteral("%1/%2").arg(installDir, row.name);
}

// What follows a game's check besides its messages: each row's outcome, and
// what the summary needs of it, once it is decided (never a stop's), and the
// bytes hashed.
struct Observers {
    std::function<void(const GameResFileInfo &row, PartOutcome outcome, const PartDetail &detail)> decided =
        [](const GameResFileInfo &, PartOutcome, const PartDetail &) {};
    HashMeter *meter = nullptr;

    void Hashed(qint64 bytes) const
    {
        if (meter)
            meter->bytes.fetch_add(bytes, std::memory_order_relaxed);
    }
    void Expect(qint64 bytes) const
    {
        if (meter)
            meter->total.fetch_add(bytes, std::memory_order_relaxed);
    }
    void Hashing(bool now) const
    {
        if (meter)
            meter->active.store(now, std::memory_order_relaxed);
    }
};

// One game's check: its folder and catalogue rows, the stretch of the bar it
// fills, the tag that starts its lines, where its progress goes, the stop
// flag and what follows its outcomes.
struct EditionRun {
    const QString &installDir;
    const GameResFileList &files;
    ProgressBand band;
    const QString &gameTag;
    const ProgressReport &report;
    const std::atomic<bool> &stop;
    const Observers &observers;
};

QString RepairOneAtATime(const EditionRun &run)
{
    const int n = run.files.size();
    for (int u = 0; u < n; ++u) {
        if (run.stop.load())
            return UserExit();

        const GameResFileInfo &row = run.files.at(u);
        const ProgressBand rowBand = run.band.Slice(u, n);
        const double rowBegin = rowBand.begin;
        const double rowEnd = rowBand.end;
        const auto reportRow = [&](double percent, const char *pattern) {
            run.report(percent, PartMessage(pattern, run.gameTag, row.name));
        };
        reportRow(rowBegin, runtext::kPartToBeChecked);
        LOG_INFO << Utf8(PartMessage(runtext::kPartWillProcess, run.gameTag, row.name));

        PartCheckProgress progress;
        progress.hashingBegins = [&]() {
            run.observers.Hashing(true);
            reportRow(rowBegin, runtext::kPartToCheckMd5);
        };
        progress.chunkHashed = [&](qint64 chunk, qint64 chunks) {
            run.observers.Hashed(chunk < chunks ? kChunkSize : row.size - (chunks - 1) * kChunkSize);
            run.report(rowBand.At(static_cast<double>(chunk) / chunks), QString());
        };
        PartDetail detail;
        const PartOutcome outcome = CheckGameResPart(row, PartPath(run.installDir, row), progress, run.stop, &detail);
        run.observers.Hashing(false);
        if (outcome == PartOutcome::Stopped)
            return UserExit();
        run.observers.decided(row, outcome, detail);
        reportRow(rowEnd, FinalPattern(outcome));
    }
    return QString();
}

// The parts of files opened for hashing together: parts[u] for row u, empty
// where none of the catalogue's size could be opened (that row is then
// checked on its own at its turn).
struct OpenedEdition {
    std::vector<std::unique_ptr<OpenedPart>> parts;
    std::vector<int> streamOf;         // row -> stream, -1 for none
    std::vector<std::string> whyAlone; // row -> why a part there could not be opened, or empty
    std::vector<HashStream> streams;
    qint64 bytes = 0;
    int alone = 0; // parts there that could not be opened with the others
};

// Opens every part there at its row's size, and notes why the system would
// not open one that is there (a descriptor limit, a lock).
OpenedEdition OpenEdition(const QString &installDir, const GameResFileList &files)
{
    OpenedEdition edition;
    for (const GameResFileInfo &row : files) {
        auto part = std::make_unique<OpenedPart>();
        int stream = -1;
        std::string why;
        if (OpenPartForHashing(row, PartPath(installDir, row), *part, why)) {
            stream = static_cast<int>(edition.streams.size());
            edition.streams.push_back({&part->file, row.size, part->expected});
            edition.bytes += row.size;
        } else {
            part.reset();
            edition.alone += why.empty() ? 0 : 1;
        }
        edition.whyAlone.push_back(why);
        edition.parts.push_back(std::move(part));
        edition.streamOf.push_back(stream);
    }
    return edition;
}

void LogPlan(const QString &gameTag, const HashPlan &plan, int alone)
{
    std::string line = Utf8(gameTag) + " md5 path: " + plan.Name();
    if (alone > 0 && plan.threads > 0)
        line += "; " + std::to_string(alone) + (alone == 1 ? " part" : " parts") + " checked on its own";
    LOG_INFO << line;
}

QString RepairTogether(const EditionRun &run, OpenedEdition &edition, EditionHashing &hashing,
                       const std::string &fastPath)
{
    const int n = run.files.size();
    double percent = run.band.begin;
    qint64 reported = 0;
    const auto follow = [&](qint64 hashed) {
        run.observers.Hashed(hashed - reported);
        reported = hashed;
        percent = run.band.At(static_cast<double>(hashed) / edition.bytes);
        run.report(percent, QString());
    };
    const auto planChanged = [&](const std::string &change) {
        LOG_INFO << Utf8(run.gameTag) << " md5 path: " << change;
    };

    for (int u = 0; u < n; ++u) {
        if (run.stop.load())
            return UserExit();
        const GameResFileInfo &row = run.files.at(u);
        const QString partPath = PartPath(run.installDir, row);
        const auto reportRow = [&](const char *pattern) {
            run.report(percent, PartMessage(pattern, run.gameTag, row.name));
        };
        reportRow(runtext::kPartToBeChecked);
        LOG_INFO << Utf8(PartMessage(runtext::kPartWillProcess, run.gameTag, row.name));
        PartOutcome outcome;
        PartDetail detail;
        if (edition.streamOf[u] < 0) {
            // Not opened with the others: checked on its own, which says
            // again what it finds; the band waits.
            if (!edition.whyAlone[u].empty())
                LOG_WARNING << Utf8(partPath) << " could not be opened with the others (" << edition.whyAlone[u]
                            << "): checked on its own";
            PartCheckProgress alone;
            alone.hashingBegins = [&]() { reportRow(runtext::kPartToCheckMd5); };
            alone.chunkHashed = [](qint64, qint64) {};
            outcome = CheckGameResPart(row, partPath, alone, run.stop, &detail);
        } else {
            reportRow(runtext::kPartToCheckMd5);
            const HashedPart &hashed = hashing.WaitFor(edition.streamOf[u], follow, planChanged);
            outcome = DecideHashedPart(row, partPath, *edition.parts[u], hashed,
                                       hashed.lanes ? fastPath : std::string(), run.stop, &detail);
        }
        if (outcome == PartOutcome::Stopped)
            return UserExit();
        if (edition.bytes == 0)
            percent = run.band.At(static_cast<double>(u + 1) / n);
        run.observers.decided(row, outcome, detail);
        reportRow(FinalPattern(outcome));
    }
    return QString();
}

// The plan for the parts opened in installDir, as the support switch says;
// a switch that is set is logged.
HashPlan PlanFor(const QString &installDir, const QString &gameTag, int parts)
{
    const std::string value = EnvironmentValue(kHashPlanVariable);
    std::string warning;
    const HashPlanSwitch which = ReadHashPlanSwitch(value, warning);
    if (!warning.empty())
        LOG_WARNING << Utf8(gameTag) << " " << warning;
    else if (!value.empty())
        LOG_INFO << Utf8(gameTag) << " " << kHashPlanVariable << "=" << value;
    return PlanHashing(Utf8(installDir), parts, which);
}

// Opens the edition, starts its hashing as `given` says (or as the folder's
// storage and the support switch plan it, when `given` is null), logs what
// really runs and checks every row.
QString RepairEdition(const EditionRun &run, const HashPlan *given)
{
    if (run.stop.load())
        return UserExit();
    std::vector<HeldCopy> held;
    if (!FinishInterruptedRemovals(run.installDir, run.files, run.stop, held))
        return UserExit();
    Observers settling = run.observers;
    settling.decided = [&](const GameResFileInfo &row, PartOutcome outcome, const PartDetail &detail) {
        run.observers.decided(row, outcome, detail);
        for (const HeldCopy &copy : held) {
            if (copy.row == row.name)
                SettleHeldCopy(copy, PartPath(run.installDir, row), outcome, run.stop);
        }
    };
    const EditionRun inner{run.installDir, run.files, run.band, run.gameTag, run.report, run.stop, settling};
    OpenedEdition edition = OpenEdition(run.installDir, run.files);
    settling.Expect(edition.bytes);
    HashPlan plan = given ? *given : PlanFor(run.installDir, run.gameTag, static_cast<int>(edition.streams.size()));
    std::unique_ptr<EditionHashing> hashing;
    if (plan.threads > 0) {
        hashing = std::make_unique<EditionHashing>(edition.streams, plan, run.stop);
        if (!hashing->Started()) {
            LOG_WARNING << Utf8(run.gameTag) << " md5 path: " << plan.Name() << " could not start ("
                        << hashing->StartError() << "); checking one part at a time";
            plan = HashPlan::OneAtATime("the hashing threads could not start");
            hashing.reset();
        }
    }
    LogPlan(run.gameTag, plan, edition.alone);
    if (!hashing) {
        edition = OpenedEdition();
        return RepairOneAtATime(inner);
    }
    settling.Hashing(true);
    const QString result = RepairTogether(inner, edition, *hashing, plan.lanes ? plan.LanesName() : std::string());
    settling.Hashing(false);
    return result;
}

// What the summary tells of a game's folder besides its parts: the other
// versions' parts it holds and its drive's free space.
void DescribeFolder(const QString &folder, const GameResFileList &files, GameSummary &summary)
{
    summary.folder = folder;
    summary.version = files.isEmpty() ? QString() : VersionOf(files.first().name);
    summary.otherVersions = OtherVersionsIn(folder, files);
    DriveSpace space;
    std::string error;
    if (FreeSpaceOf(Utf8(folder), space, error)) {
        summary.drive = QString::fromStdString(space.drive);
        summary.free = static_cast<qint64>(qMin<quint64>(space.available, std::numeric_limits<qint64>::max()));
    } else {
        LOG_WARNING << Utf8(folder) << " free space unknown: " << error;
    }
}

} // namespace

QList<GameSummary> HandleAllGameInfo(const QList<GameInfo> &games, const GameResCatalogue &catalogue,
                                     const ProgressReport &report, const std::atomic<bool> &stop, PartRecord *record,
                                     HashMeter *meter, const std::function<void(PartOutcome outcome)> &decided)
{
    QList<GameSummary> summaries;
    const int n = games.size();
    for (int i = 0; i < n; ++i) {
        const GameInfo &game = games.at(i);
        const ProgressBand band = kGamesBand.Slice(i, n);
        const QString gameTag = QString::fromLatin1(runtext::kGameTag) + game.name;
        const GameResFileList &files = game.isGlobal ? catalogue.global : catalogue.cn;
        GameSummary summary;
        summary.game = game.name;
        Observers observers;
        observers.meter = meter;
        observers.decided = [&](const GameResFileInfo &row, PartOutcome outcome, const PartDetail &detail) {
            summary.parts.append({row.name, row.size, outcome, record && record->RemovedBefore(game.name, row.name),
                                  detail, PartPath(game.FileDir(), row)});
            if (record)
                record->Add(game.name, row.name, row.size, outcome);
            if (decided)
                decided(outcome);
        };
        report(band.begin, gameTag + QString::fromLatin1(runtext::kGameToCheck));
        RepairEdition({game.FileDir(), files, band, gameTag, report, stop, observers}, nullptr);
        report(band.end, gameTag + QString::fromLatin1(runtext::kGameCheckFinished));
        DescribeFolder(game.FileDir(), files, summary);
        summaries.append(summary);
    }
    return summaries;
}

QString RepairGameRes(const QString &installDir, const GameResFileList &files, double begin, double end,
                      const QString &gameTag, const ProgressReport &report, const std::atomic<bool> &stop)
{
    const Observers none;
    return RepairEdition({installDir, files, {begin, end}, gameTag, report, stop, none}, nullptr);
}

QString RepairGameRes(const QString &installDir, const GameResFileList &files, double begin, double end,
                      const QString &gameTag, const ProgressReport &report, const std::atomic<bool> &stop,
                      const HashPlan &plan)
{
    const Observers none;
    return RepairEdition({installDir, files, {begin, end}, gameTag, report, stop, none}, &plan);
}

} // namespace kelvoy
