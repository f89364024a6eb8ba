// Verification speed against md5sum and openssl md5, and the built
// executable's peak memory on X. Run by hand; see README.md, "Benchmark".
//
// Speed: the real RepairGameRes checks one part with the real window attached
// (offscreen, progress through the window's relay) on a thread of its own,
// as the worker's run does it; md5sum and openssl md5 hash the same file. The
// three alternate in rounds, the order rotating each round.
//   --data=random  a file of pseudo-random bytes, written once and kept for
//                  all rounds; the worker's catalogue carries its real MD5,
//                  so the part matches and stays, as a good part does.
//   --data=sparse  a sparse file of zeros, made anew before each run; its
//                  digest never matches, so the tool deletes it. The kernel
//                  zero-fills every page read (several CPU seconds per part
//                  on both sides), which hides most of the read path's cost.
//   --uncached     each run starts with the file dropped from the page cache
//                  (POSIX_FADV_DONTNEED), checked with mincore.
//   --md5=qt       the tool hashes with its fallback MD5 (Qt's when the flag
//                  was named, now the lanes' scalar code): OpenSSL is given
//                  a configuration without digests in this process only.
// Whole edition (--edition): N parts of pseudo-random data (--parts, default
// 10; --size each, default 1 GiB so that they fit the page cache), checked by
// RepairGameRes as on solid-state storage (both cores), with one hashing
// thread, with the plan the tool makes for the folder (its decisions printed)
// and one part at a time, against md5sum
// over the files one after another, two md5sum processes over half each, and
// cat to /dev/null; page-cached, or --uncached. openssl speed -evp md5 gives
// one stream's compute limit. --mismatch: the catalogue has a digest no part
// has, so the tool confirms every part with the system's MD5 and removes it;
// removed parts are written anew before the next run.
// Memory (--memory): the built kelvoy_ui on its own Xvfb, with and without
// QT_XCB_GL_INTEGRATION=xcb_glx, and checking a whole edition of sparse parts
// on tmpfs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench_data.h"
#include "exe_memory.h"
#include "game_res_catalogue.h"
#include "hash_plan.h"
#include "game_res_repair.h"
#include "game_res_worker.h"
#include "first_show.h"
#include "kelvoy_ui_frame.h"
#include "log_level.h"
#include "log_manager.h"
#include "progress_relay.h"
#include "system_md5.h"
#include "verification_fixture.h"
#include "wake_up_counter.h"

using namespace kelvoy;

namespace {

// Speed of the tool over md5sum's, medians of one part on real data: large
// reads alone should reach the first, large reads with the fastest MD5 the
// second.
constexpr double kTargetLargeReads = 1.0;
constexpr double kTargetFastestMd5 = 1.2;
constexpr long kTargetPeakKiB = 50 * 1024;
// A drop "took effect" when at most this share of the file stayed resident.
constexpr double kDroppedShare = 0.01;
// Page-cached runs start with at least this share of the file resident.
constexpr double kCachedShare = 0.999;

const char kUsage[] =
    "usage: bench_verify [--rounds=N] [--data=random|sparse] [--size=BYTES] [--folder=DIR] [--uncached]\n"
    "                    [--md5=system|qt]\n"
    "       bench_verify --edition [--rounds=N] [--parts=N] [--size=BYTES] [--folder=DIR] [--uncached]\n"
    "                    [--mismatch]\n"
    "       bench_verify --memory [--rounds=N]\n";

struct Options {
    int rounds = 3;
    bool sparse = false;
    qint64 size = 0; // 0: the catalogue part's size
    QString folder;
    bool uncached = false;
    bool qtMd5 = false;
    bool memory = false;
    bool edition = false;
    int parts = 10;
    bool mismatch = false; // the edition's catalogue digests all wrong
};

bool ParsePositive(const char *text, qint64 *value)
{
    char *end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || parsed <= 0)
        return false;
    *value = parsed;
    return true;
}

// False, with the offending argument in *bad, on anything but the options of
// kUsage; each option at most once.
bool ParseOptions(int argc, char *argv[], Options *options, const char **bad)
{
    bool seen[10] = {};
    const auto once = [&seen](int which) { return !std::exchange(seen[which], true); };
    bool dataOption = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        *bad = arg;
        qint64 number = 0;
        if (std::strncmp(arg, "--rounds=", 9) == 0 && once(0) && ParsePositive(arg + 9, &number) && number <= 1000) {
            options->rounds = static_cast<int>(number);
        } else if (std::strcmp(arg, "--data=random") == 0 && once(1)) {
            options->sparse = false;
            dataOption = true;
        } else if (std::strcmp(arg, "--data=sparse") == 0 && once(1)) {
            options->sparse = true;
            dataOption = true;
        } else if (std::strncmp(arg, "--size=", 7) == 0 && once(2) && ParsePositive(arg + 7, &number)) {
            options->size = number;
            dataOption = true;
        } else if (std::strncmp(arg, "--folder=", 9) == 0 && once(3) && arg[9] != '\0') {
            options->folder = QString::fromLocal8Bit(arg + 9);
            dataOption = true;
        } else if (std::strcmp(arg, "--uncached") == 0 && once(4)) {
            options->uncached = true;
            dataOption = true;
        } else if (std::strcmp(arg, "--md5=system") == 0 && once(6)) {
            options->qtMd5 = false;
            dataOption = true;
        } else if (std::strcmp(arg, "--md5=qt") == 0 && once(6)) {
            options->qtMd5 = true;
            dataOption = true;
        } else if (std::strcmp(arg, "--memory") == 0 && once(5)) {
            options->memory = true;
        } else if (std::strcmp(arg, "--edition") == 0 && once(7)) {
            options->edition = true;
        } else if (std::strncmp(arg, "--parts=", 8) == 0 && once(8) && ParsePositive(arg + 8, &number) &&
                   number <= 64) {
            options->parts = static_cast<int>(number);
            dataOption = true;
        } else if (std::strcmp(arg, "--mismatch") == 0 && once(9)) {
            options->mismatch = true;
            dataOption = true;
        } else {
            return false;
        }
    }
    if (options->memory && dataOption) {
        *bad = "--memory with an option of the speed runs";
        return false;
    }
    if (options->edition && (options->memory || options->sparse || options->qtMd5)) {
        *bad = "--edition with --memory, --data=sparse or --md5=qt";
        return false;
    }
    if (!options->edition && (seen[8] || seen[9])) {
        *bad = "--parts or --mismatch without --edition";
        return false;
    }
    if (options->sparse && options->uncached) {
        *bad = "--uncached with sparse data, which has no pages on disk";
        return false;
    }
    return true;
}

// The data file, removed on SIGINT and SIGTERM too: a part-sized file must
// not outlive an interrupted run.
char g_dataPath[4096];
// The edition's files likewise.
char g_editionPaths[64][4096];

void RemoveDataAndExit(int signal)
{
    if (g_dataPath[0] != '\0')
        ::unlink(g_dataPath);
    for (const char *path : g_editionPaths) {
        if (path[0] != '\0')
            ::unlink(path);
    }
    ::_exit(128 + signal);
}

// The environment the commands run in: this process's as it started, so a
// configuration that takes OpenSSL's digests away from the tool does not
// reach openssl md5.
QProcessEnvironment g_childEnvironment;

// With --md5=qt: an OpenSSL configuration that loads only the base provider,
// so the system MD5 cannot be set up and Md5Digest falls back to its own. Set
// before anything in this process initialises OpenSSL.
bool TakeMd5FromOpenssl(QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("openssl-without-digests.cnf"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
        return false;
    file.write("openssl_conf = openssl_init\n"
               "[openssl_init]\nproviders = provider_sect\n"
               "[provider_sect]\nbase = base_sect\n"
               "[base_sect]\nactivate = 1\n");
    file.close();
    return qputenv("OPENSSL_CONF", QFile::encodeName(path));
}

// User plus system CPU seconds of this process (who = RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN).
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double cpu = 0;
    QString note; // tool-specific figures, or why the run failed
};

// The verification stage on a thread of its own, as the worker's run does it;
// the GUI thread meanwhile runs its event loop and serves the window.
// expectMatch: the part must be found good and kept; otherwise deleted.
// plan: how to hash, or null for the plan the tool makes for the folder.
Run RunTool(GameResWorker *worker, WakeUpCounter &wakeUps, const GameResFileList &files, const QString &folder,
            const QStringList &paths, bool expectMatch, const HashPlan *plan = nullptr)
{
    long signalCount = 0;
    QString lastMessage;
    const QMetaObject::Connection counting = QObject::connect(
        worker, &GameResWorker::RepairLauncherGameResProgress, worker,
        [&](double, const QString &msg) {
            ++signalCount;
            if (!msg.isEmpty())
                lastMessage = msg;
        },
        Qt::DirectConnection);
    const long wakeUpsBefore = wakeUps.count;

    Run run;
    QElapsedTimer timer;
    // The stage reports through the worker's signal, so the window relays it
    // as it relays a real run.
    QThread *stage = QThread::create([worker, files, folder, plan] {
        const std::atomic<bool> stop{false};
        const ProgressReport report = [worker](double percent, const QString &msg) {
            emit worker->RepairLauncherGameResProgress(percent, msg);
        };
        const QString tag = QStringLiteral("[game info] bench");
        if (plan)
            RepairGameRes(folder, files, 30, 100, tag, report, stop, *plan);
        else
            RepairGameRes(folder, files, 30, 100, tag, report, stop);
    });
    QEventLoop loop;
    QObject::connect(stage, &QThread::finished, &loop, &QEventLoop::quit);
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    timer.start();
    stage->start();
    loop.exec();
    stage->wait();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    delete stage;
    QCoreApplication::processEvents();
    QObject::disconnect(counting);

    const QString outcome = expectMatch ? QStringLiteral("md5 matched") : QStringLiteral("repair success");
    for (const QString &path : paths) {
        if (!lastMessage.contains(outcome) || QFileInfo::exists(path) != expectMatch) {
            run.note = QStringLiteral("unexpected outcome: \"%1\", %2 %3")
                           .arg(lastMessage, path,
                                QFileInfo::exists(path) ? QStringLiteral("kept") : QStringLiteral("deleted"));
            return run;
        }
    }
    run.ok = true;
    run.note = QStringLiteral("%1 signals, %2 window wake-ups").arg(signalCount).arg(wakeUps.count - wakeUpsBefore);
    return run;
}

// md5sum FILE or openssl md5 FILE. *digest: the expected lower-case hex
// digest, or empty to take the first one printed as the reference.
Run RunCommand(const QString &program, const QStringList &arguments, QByteArray *digest)
{
    Run run;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setProcessEnvironment(g_childEnvironment);
    QElapsedTimer timer;
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.note = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    // "HEX  FILE" (md5sum) or "MD5(FILE)= HEX" (openssl).
    const QByteArray out = process.readAllStandardOutput().trimmed();
    const int equals = out.lastIndexOf("= ");
    const QByteArray printed = (equals >= 0 ? out.mid(equals + 2) : out.left(out.indexOf(' '))).toLower();
    if (digest->isEmpty())
        *digest = printed;
    if (printed != *digest) {
        run.note =
            QStringLiteral("digest %1, expected %2").arg(QString::fromLatin1(printed), QString::fromLatin1(*digest));
        return run;
    }
    run.ok = true;
    return run;
}

// A whole edition for the executable to check: ten sparse parts of the
// catalogue's sizes in a folder on tmpfs (so the parts are hashed together),
// named by a launcher store in appData. Their zeros never match: every part
// is hashed twice (the lanes, then the system's MD5) and removed.
bool PrepareEdition(const QString &appData, QTemporaryDir &parts)
{
    if (!parts.isValid())
        return false;
    for (const GameResFileInfo &row : GameResCatalogue::Compiled().cn) {
        if (!bench::WriteSparseFile(parts.filePath(row.name), row.size))
            return false;
    }
    return verification::AddLauncher(appData, verification::kCn11, parts.path());
}

int MeasureMemory(const Options &options)
{
    const QString exe = QStringLiteral(KELVOY_UI_EXE);
    std::printf("peak memory (VmHWM) of %s on Xvfb, read after the run finished\n", qPrintable(exe));
    struct Variant {
        const char *label;
        QString gl;
        bool edition;
        std::vector<double> peaks;
    };
    Variant variants[] = {{"empty APPDATA, QT_XCB_GL_INTEGRATION unset (the tool sets none)", QString(), false, {}},
                          {"empty APPDATA, QT_XCB_GL_INTEGRATION=xcb_glx", QStringLiteral("xcb_glx"), false, {}},
                          {"a whole edition on tmpfs, ten sparse parts, unset", QString(), true, {}}};
    for (int r = 0; r < options.rounds; ++r) {
        for (Variant &variant : variants) {
            QTemporaryDir parts(QStringLiteral("/dev/shm/bench_verify-XXXXXX"));
            std::function<bool(const QString &)> prepare;
            if (variant.edition)
                prepare = [&parts](const QString &appData) { return PrepareEdition(appData, parts); };
            const bench::ExeMemory memory = bench::MeasureExeMemory(exe, variant.gl, prepare);
            if (!memory.ok) {
                std::fprintf(stderr, "%s: %s\n", variant.label, qPrintable(memory.error));
                return 1;
            }
            variant.peaks.push_back(memory.peakKiB);
            std::printf("round %d  %-66s peak %6.1f MB, resident %6.1f MB, Mesa driver %s, finished after %.2f s "
                        "(load %s)\n",
                        r + 1, variant.label, memory.peakKiB / 1024.0, memory.residentKiB / 1024.0,
                        memory.mesaDriver ? "loaded" : "not loaded", memory.seconds, qPrintable(bench::LoadAverage()));
            std::fflush(stdout);
        }
    }
    const double peak = bench::Median(variants[0].peaks);
    const double edition = bench::Median(variants[2].peaks);
    std::printf("median peak: %.1f MB as shipped, %.1f MB checking a whole edition (target < %ld MB: %s), "
                "%.1f MB with xcb_glx\n",
                peak / 1024.0, edition / 1024.0, kTargetPeakKiB / 1024,
                std::max(peak, edition) < kTargetPeakKiB ? "met" : "NOT met",
                bench::Median(variants[1].peaks) / 1024.0);
    return 0;
}

// One part: hashed as the tool hashes a part alone.
const HashPlan kOneAtATime = HashPlan::OneAtATime();

enum Contender { Tool, Md5sum, Openssl, kContenders };
const char *const kContenderNames[kContenders] = {"RepairGameRes", "md5sum", "openssl md5"};

// What both speed runs set up: the tool's log in a folder of its own, the
// process's first show disarmed (it would start the worker's whole run: the
// measured window only relays what the verification stage emits), and a
// fresh folder for the data under --folder or the system's temporary folder.
struct SpeedRunSetup {
    explicit SpeedRunSetup(const Options &options)
        : folder(options.folder.isEmpty() ? QDir::tempPath() : options.folder),
          data(folder + QStringLiteral("/bench_verify-XXXXXX"))
    {
        LogManager::Instance().Init(QFile::encodeName(LogPath()).toStdString(), LOG_LEVEL_TRACE);
        first_show::Clear();
    }
    ~SpeedRunSetup() { LogManager::Instance().Uninit(); }

    // False, with the cause on standard error, when the data folder could
    // not be made.
    bool Ready() const
    {
        if (!data.isValid())
            std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(folder));
        return data.isValid();
    }

    QString LogPath() const { return logDir.filePath(QStringLiteral("kelvoy.log")); }

    QTemporaryDir logDir;
    QString folder;
    QTemporaryDir data;
};

// What a measured plan decided, from the log's lines after `from` bytes:
// "; measured ...: ..." for each such line, or empty.
QString PlanChanges(const QString &logPath, qint64 from)
{
    // The log's own thread writes the last lines shortly after they were logged.
    QThread::msleep(300);
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return QString();
    QString changes;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const int at = line.indexOf(" md5 path: ");
        if (at >= 0 && (line.contains(" md5 path: measured ") || line.contains(" md5 path: together read ")))
            changes += QStringLiteral("; ") + QString::fromUtf8(line.mid(at + 11));
    }
    return changes;
}

int MeasureSpeed(const Options &options)
{
    SpeedRunSetup setup(options);
    if (!setup.Ready())
        return 1;
    QTemporaryDir &parts = setup.data;
    const GameResFileInfo compiled = GameResCatalogue::Compiled().cn.at(0);
    GameResFileInfo row = compiled;
    if (options.size > 0)
        row.size = options.size;
    const QString path = parts.filePath(row.name);
    std::snprintf(g_dataPath, sizeof g_dataPath, "%s", QFile::encodeName(path).constData());
    std::signal(SIGINT, RemoveDataAndExit);
    std::signal(SIGTERM, RemoveDataAndExit);

    const double megabytes = row.size / 1e6;
    const char *sizeNote = row.size == compiled.size ? "a catalogue part's size" : "not a catalogue part's size";
    QByteArray digest; // lower-case hex; for sparse data, md5sum's first answer
    if (options.sparse) {
        std::printf("data: sparse file of zeros, %lld bytes (%s), made anew before each run; the kernel zero-fills "
                    "each page read, so this measures page zero-filling more than reading; the tool deletes it\n",
                    static_cast<long long>(row.size), sizeNote);
    } else {
        std::printf("data: pseudo-random, %lld bytes (%s), in %s\n", static_cast<long long>(row.size), sizeNote,
                    qPrintable(parts.path()));
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        digest = bench::WriteRandomFile(path, row.size);
        if (digest.isEmpty()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            QFile::remove(path);
            return 1;
        }
        row.md5 = QString::fromLatin1(digest.toUpper());
        std::printf("written and synced in %.1f s, MD5 %s (Qt's); the worker's catalogue carries it, so the part "
                    "matches and stays\n",
                    timer.nsecsElapsed() / 1e9, digest.constData());
    }
    // The measured window: its worker checks the one part against row.
    KelvoyFrame frame(GameResCatalogue{{row}, {}});
    frame.show();
    QCoreApplication::processEvents();
    auto *worker = frame.findChild<GameResWorker *>();
    WakeUpCounter wakeUps(frame.findChild<ProgressRelay *>());
    std::printf("reads: %s\n", options.sparse ? "holes, zero-filled by the kernel"
                               : options.uncached
                                   ? "uncached: POSIX_FADV_DONTNEED before each run, checked with mincore"
                                   : "page-cached");
    const bool systemMd5 = kelvoy::SystemMd5().IsValid();
    if (systemMd5 == options.qtMd5) {
        std::fprintf(stderr, "the tool would hash with %s MD5, not the one asked for\n",
                     systemMd5 ? "the system's" : "Qt's");
        return 1;
    }
    std::printf("tool's MD5: %s\n", systemMd5 ? "the system's (OpenSSL EVP)" : "Qt's (OpenSSL given no digests)");
    std::printf("%d rounds; the order rotates each round\n", options.rounds);
    std::fflush(stdout);

    std::vector<double> seconds[kContenders];
    std::vector<double> cpu[kContenders];
    int drops = 0;
    int dropsEffective = 0;
    int failures = 0;
    for (int r = 0; r < options.rounds && failures == 0; ++r) {
        std::printf("round %d  load average %s\n", r + 1, qPrintable(bench::LoadAverage()));
        for (int turn = 0; turn < kContenders; ++turn) {
            const Contender who = static_cast<Contender>((turn + r) % kContenders);
            QString cache;
            if (options.sparse) {
                if (!bench::WriteSparseFile(path, row.size)) {
                    std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
                    return 1;
                }
                cache = QStringLiteral("fresh sparse file");
            } else {
                if (options.uncached) {
                    ++drops;
                    if (!bench::DropFromPageCache(path))
                        cache = QStringLiteral("DONTNEED failed, ");
                }
                double share = bench::ResidentShare(path);
                if (!options.uncached && share >= 0 && share < kCachedShare) {
                    // The system reclaims pages of a file nobody reads (this
                    // one sits idle between runs); the runs should not pay for it.
                    cache = QStringLiteral("%1% resident, read back in: ").arg(share * 100, 0, 'f', 1);
                    if (bench::LoadIntoPageCache(path))
                        share = bench::ResidentShare(path);
                }
                if (options.uncached && share >= 0 && share <= kDroppedShare)
                    ++dropsEffective;
                cache += share < 0 ? QStringLiteral("residency unknown")
                                   : QStringLiteral("%1% resident").arg(share * 100, 0, 'f', 1);
            }

            Run run;
            switch (who) {
            case Tool:
                run = RunTool(worker, wakeUps, {row}, parts.path(), {path}, !options.sparse, &kOneAtATime);
                break;
            case Md5sum:
                run = RunCommand(QStringLiteral("md5sum"), {path}, &digest);
                break;
            case Openssl:
                run = RunCommand(QStringLiteral("openssl"), {QStringLiteral("md5"), path}, &digest);
                break;
            case kContenders:
                break;
            }
            if (!run.ok) {
                std::fprintf(stderr, "round %d, %s: %s\n", r + 1, kContenderNames[who], qPrintable(run.note));
                ++failures;
                break;
            }
            seconds[who].push_back(run.seconds);
            cpu[who].push_back(run.cpu);
            std::printf("round %d  %-13s %7.1f MB/s  (%6.2f s, CPU %6.2f s; %s%s%s)\n", r + 1, kContenderNames[who],
                        megabytes / run.seconds, run.seconds, run.cpu, qPrintable(cache),
                        run.note.isEmpty() ? "" : "; ", qPrintable(run.note));
            std::fflush(stdout);
        }
    }
    std::printf("load average at the end %s\n", qPrintable(bench::LoadAverage()));
    QFile::remove(path);
    g_dataPath[0] = '\0';
    if (failures > 0)
        return 1;

    double medianSeconds[kContenders];
    for (int who = 0; who < kContenders; ++who) {
        medianSeconds[who] = bench::Median(seconds[who]);
        std::printf("median   %-13s %7.1f MB/s  (%6.2f s, CPU %6.2f s)\n", kContenderNames[who],
                    megabytes / medianSeconds[who], medianSeconds[who], bench::Median(cpu[who]));
    }
    if (options.uncached) {
        std::printf("page-cache drop took effect (at most %.0f%% resident) before %d of %d runs\n", kDroppedShare * 100,
                    dropsEffective, drops);
    }
    const double overMd5sum = medianSeconds[Md5sum] / medianSeconds[Tool];
    const double overOpenssl = medianSeconds[Openssl] / medianSeconds[Tool];
    std::printf("speed ratio of the medians: RepairGameRes/md5sum %.3f, RepairGameRes/openssl %.3f\n", overMd5sum,
                overOpenssl);
    // Under load the wall clock follows the other processes; CPU time less so.
    std::printf("CPU-time ratio of the medians (theirs/ours): md5sum %.3f, openssl %.3f\n",
                bench::Median(cpu[Md5sum]) / bench::Median(cpu[Tool]),
                bench::Median(cpu[Openssl]) / bench::Median(cpu[Tool]));
    if (options.sparse || row.size != compiled.size) {
        std::printf("targets (RepairGameRes/md5sum >= %.1f with large reads, >= %.1f with the fastest MD5) apply to "
                    "random data of a part's size only\n",
                    kTargetLargeReads, kTargetFastestMd5);
    } else if (options.qtMd5) {
        std::printf("target RepairGameRes/md5sum with large reads and the fallback MD5: >= %.1f %s\n",
                    kTargetLargeReads, overMd5sum >= kTargetLargeReads ? "met" : "NOT met");
    } else {
        std::printf("target RepairGameRes/md5sum with large reads and the fastest MD5: >= %.1f %s\n", kTargetFastestMd5,
                    overMd5sum >= kTargetFastestMd5 ? "met" : "NOT met");
    }
    return 0;
}

// Runs the commands at once and waits for all of them. md5sum's lines are
// checked against digests (path -> lower-case hex); other programs' output
// is discarded.
Run RunProcesses(const QList<QStringList> &commands, const QMap<QString, QByteArray> &digests)
{
    Run run;
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer timer;
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    timer.start();
    for (const QStringList &command : commands) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *processes.back();
        process.setProcessEnvironment(g_childEnvironment);
        if (command.first() != QLatin1String("md5sum"))
            process.setStandardOutputFile(QProcess::nullDevice());
        process.start(command.first(), command.mid(1));
    }
    for (const auto &process : processes) {
        if (!process->waitForFinished(-1) || process->exitStatus() != QProcess::NormalExit ||
            process->exitCode() != 0) {
            run.note = process->program() + QStringLiteral(" failed: ") +
                       QString::fromLocal8Bit(process->readAllStandardError());
            return run;
        }
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    for (const auto &process : processes) {
        if (process->program() != QLatin1String("md5sum"))
            continue;
        for (const QByteArray &line : process->readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const QString path = QFile::decodeName(line.mid(line.indexOf("  ") + 2));
            if (digests.value(path) != line.left(32)) {
                run.note = QStringLiteral("md5sum: %1 for %2").arg(QString::fromLatin1(line.left(32)), path);
                return run;
            }
        }
    }
    run.ok = true;
    return run;
}

// One MD5 stream's compute limit in bytes per second: openssl speed -evp md5
// on 16 KiB blocks; 0 when it cannot be read.
double OpensslMd5Speed()
{
    QProcess process;
    process.setProcessEnvironment(g_childEnvironment);
    process.start(QStringLiteral("openssl"),
                  {QStringLiteral("speed"), QStringLiteral("-evp"), QStringLiteral("md5"), QStringLiteral("-bytes"),
                   QStringLiteral("16384"), QStringLiteral("-seconds"), QStringLiteral("3")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return 0;
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    const QByteArray last = lines.last().simplified();
    if (!last.startsWith("md5") || !last.endsWith('k'))
        return 0;
    return last.mid(last.lastIndexOf(' ') + 1).chopped(1).toDouble() * 1000;
}

// This process's peak resident memory (VmHWM) in KiB, or -1.
long PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).simplified().split(' ').first().toLong();
    }
    return -1;
}

enum EditionContender { Together, OneThread, OwnPlan, OneAtATime, Md5sumAll, Md5sumTwo, Cat, kEditionContenders };
const char *const kEditionNames[kEditionContenders] = {
    "tool, both cores", "tool, one thread", "tool, own plan", "tool, one by one", "md5sum", "2 x md5sum", "cat"};
// Speed over md5sum's (the files one after another), page-cached; speed over
// cat's, uncached; the own plan's speed over both cores', uncached.
constexpr double kTargetBothCores = 4.0;
constexpr double kTargetOneThread = 2.5;
constexpr double kTargetUncached = 0.9;
constexpr double kTargetOwnPlan = 0.9;

// Before each uncached run every file is dropped; before each page-cached one
// every file is read back in where the system took pages away. The share
// resident afterwards, the smallest over the files.
QString PrepareCache(const QStringList &paths, bool uncached)
{
    double least = 1;
    for (const QString &path : paths) {
        if (uncached)
            bench::DropFromPageCache(path);
        else if (bench::ResidentShare(path) < kCachedShare)
            bench::LoadIntoPageCache(path);
        least = std::min(least, bench::ResidentShare(path));
    }
    return QStringLiteral("least resident %1%").arg(least * 100, 0, 'f', 1);
}

int MeasureEdition(const Options &options)
{
    SpeedRunSetup setup(options);
    if (!setup.Ready())
        return 1;
    QTemporaryDir &dir = setup.data;
    std::signal(SIGINT, RemoveDataAndExit);
    std::signal(SIGTERM, RemoveDataAndExit);
    const GameResFileList &catalogue = GameResCatalogue::Compiled().cn;
    GameResFileList rows;
    QStringList paths;
    QMap<QString, QByteArray> digests;
    QElapsedTimer timer;
    timer.start();
    for (int u = 0; u < options.parts; ++u) {
        const QString name = u < catalogue.size() ? catalogue.at(u).name : QStringLiteral("part.%1").arg(u + 1);
        const QString path = dir.filePath(name);
        std::snprintf(g_editionPaths[u], sizeof g_editionPaths[u], "%s", QFile::encodeName(path).constData());
        const QByteArray digest = bench::WriteRandomFile(path, options.size);
        if (digest.isEmpty()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // --mismatch: a digest no part has, so that every part is hashed
        // again with the system's MD5 and removed, and written anew.
        rows.append({name, options.size,
                     options.mismatch ? QString(32, QLatin1Char('0')) : QString::fromLatin1(digest.toUpper())});
        paths << path;
        digests.insert(path, digest);
    }
    const double gigabytes = options.parts * static_cast<double>(options.size) / 1e9;
    std::printf("data: %d parts of %lld pseudo-random bytes (%.2f GB) in %s, written and synced in %.1f s\n",
                options.parts, static_cast<long long>(options.size), gigabytes, qPrintable(dir.path()),
                timer.nsecsElapsed() / 1e9);

    const std::string native = QFile::encodeName(dir.path()).toStdString();
    const HashPlan own = PlanHashing(kelvoy::SeekCostOf(native), options.parts);
    const HashPlan plans[] = {PlanHashing(kelvoy::SeekCost::Low, options.parts),
                              kelvoy::BestMd5Kernel() == kelvoy::Md5Kernel::Scalar
                                  ? HashPlan::Threads(1)
                                  : HashPlan::Lanes(1, kelvoy::BestMd5Kernel()),
                              own, HashPlan::OneAtATime()};
    std::printf("plans: both cores: %s; one thread: %s; own plan for this folder: %s; one by one: %s\n",
                plans[0].Name().c_str(), plans[1].Name().c_str(), own.Name().c_str(), plans[3].Name().c_str());
    const double limit = OpensslMd5Speed();
    std::printf("one MD5 stream's compute limit (openssl speed -evp md5, 16 KiB): %.1f MB/s, so %.2f s for the "
                "edition and %.3f CPU s per GB\n",
                limit / 1e6, limit > 0 ? options.parts * static_cast<double>(options.size) / limit : 0.0,
                limit > 0 ? 1e9 / limit : 0.0);

    KelvoyFrame frame(GameResCatalogue{rows, {}});
    frame.show();
    QCoreApplication::processEvents();
    auto *worker = frame.findChild<GameResWorker *>();
    WakeUpCounter wakeUps(frame.findChild<ProgressRelay *>());
    const QStringList firstHalf = paths.mid(0, (paths.size() + 1) / 2);
    const QStringList secondHalf = paths.mid((paths.size() + 1) / 2);
    std::printf("reads: %s; %d rounds, the order rotating each round; peak memory of this process before: %.1f MB\n",
                options.uncached ? "uncached (POSIX_FADV_DONTNEED before each run)" : "page-cached", options.rounds,
                PeakKiB() / 1024.0);
    std::fflush(stdout);

    std::vector<double> seconds[kEditionContenders];
    std::vector<double> cpu[kEditionContenders];
    for (int r = 0; r < options.rounds; ++r) {
        std::printf("round %d  load average %s\n", r + 1, qPrintable(bench::LoadAverage()));
        for (int turn = 0; turn < kEditionContenders; ++turn) {
            const auto who = static_cast<EditionContender>((turn + r) % kEditionContenders);
            for (const QString &path : paths) {
                if (!QFileInfo::exists(path)) {
                    const QByteArray digest = bench::WriteRandomFile(path, options.size);
                    if (digest.isEmpty()) {
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                        return 1;
                    }
                    digests.insert(path, digest);
                }
            }
            const QString cache = PrepareCache(paths, options.uncached);
            Run run;
            if (who <= OneAtATime) {
                const qint64 logged = QFileInfo(setup.LogPath()).size();
                run = RunTool(worker, wakeUps, rows, dir.path(), paths, !options.mismatch, &plans[who]);
                if (who == OwnPlan)
                    run.note += PlanChanges(setup.LogPath(), logged);
            } else if (who == Md5sumAll)
                run = RunProcesses({QStringList{QStringLiteral("md5sum")} + paths}, digests);
            else if (who == Md5sumTwo)
                run = RunProcesses({QStringList{QStringLiteral("md5sum")} + firstHalf,
                                    QStringList{QStringLiteral("md5sum")} + secondHalf},
                                   digests);
            else
                run = RunProcesses({QStringList{QStringLiteral("cat")} + paths}, digests);
            if (!run.ok) {
                std::fprintf(stderr, "round %d, %s: %s\n", r + 1, kEditionNames[who], qPrintable(run.note));
                return 1;
            }
            seconds[who].push_back(run.seconds);
            cpu[who].push_back(run.cpu);
            std::printf("round %d  %-17s %6.3f GB/s  (%6.2f s, CPU %6.2f s, %.3f CPU s per GB; %s; load %s%s%s)\n",
                        r + 1, kEditionNames[who], gigabytes / run.seconds, run.seconds, run.cpu, run.cpu / gigabytes,
                        qPrintable(cache), qPrintable(bench::LoadAverage()), run.note.isEmpty() ? "" : "; ",
                        qPrintable(run.note));
            std::fflush(stdout);
        }
    }
    for (const QString &path : paths)
        QFile::remove(path);
    for (char *path : g_editionPaths)
        path[0] = '\0';

    double median[kEditionContenders];
    for (int who = 0; who < kEditionContenders; ++who) {
        median[who] = bench::Median(seconds[who]);
        std::printf("median   %-17s %6.3f GB/s  (%6.2f s, CPU %6.2f s, %.3f CPU s per GB)\n", kEditionNames[who],
                    gigabytes / median[who], median[who], bench::Median(cpu[who]), bench::Median(cpu[who]) / gigabytes);
    }
    std::printf("peak memory of this process (window, tool and all): %.1f MB\n", PeakKiB() / 1024.0);
    const auto verdict = [](double ratio, double target) { return ratio >= target ? "met" : "NOT met"; };
    if (!options.uncached) {
        const double both = median[Md5sumAll] / median[Together];
        const double one = median[Md5sumAll] / median[OneThread];
        std::printf("speed over md5sum, page-cached: both cores %.2fx (target >= %.1f: %s), one thread %.2fx "
                    "(target >= %.1f: %s), own plan %.2fx, 2 x md5sum %.2fx\n",
                    both, kTargetBothCores, verdict(both, kTargetBothCores), one, kTargetOneThread,
                    verdict(one, kTargetOneThread), median[Md5sumAll] / median[OwnPlan],
                    median[Md5sumAll] / median[Md5sumTwo]);
    } else {
        std::printf("speed over cat, uncached: own plan %.2f (target >= %.1f: %s), both cores %.2f, one thread %.2f, "
                    "one by one %.2f, md5sum %.2f\n",
                    median[Cat] / median[OwnPlan], kTargetUncached,
                    verdict(median[Cat] / median[OwnPlan], kTargetUncached), median[Cat] / median[Together],
                    median[Cat] / median[OneThread], median[Cat] / median[OneAtATime], median[Cat] / median[Md5sumAll]);
        std::printf("own plan over both cores, uncached: %.2f (target >= %.1f: %s); over one by one: %.2f\n",
                    median[Together] / median[OwnPlan], kTargetOwnPlan,
                    verdict(median[Together] / median[OwnPlan], kTargetOwnPlan), median[OneAtATime] / median[OwnPlan]);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    const char *bad = nullptr;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!ParseOptions(argc, argv, &options, &bad)) {
        std::fprintf(stderr, "bench_verify: cannot use \"%s\"\n%s", bad, kUsage);
        return 2;
    }

    g_childEnvironment = QProcessEnvironment::systemEnvironment();
    QTemporaryDir opensslConfig;
    if (options.qtMd5 && !TakeMd5FromOpenssl(opensslConfig)) {
        std::fprintf(stderr, "cannot write an OpenSSL configuration\n");
        return 1;
    }

    // Qt sees no argument of ours.
    static int qtArgc = 1;
    if (options.memory) {
        QCoreApplication app(qtArgc, argv);
        return MeasureMemory(options);
    }
    if (options.edition && options.size == 0)
        options.size = Q_INT64_C(1) << 30;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(qtArgc, argv);
    app.setQuitOnLastWindowClosed(false);
    std::printf("cpu: %s; a part alone is read in %lld KiB blocks\n", qPrintable(bench::CpuDescription()),
                static_cast<long long>(AloneReadSize() / 1024));
    return options.edition ? MeasureEdition(options) : MeasureSpeed(options);
}
