// Verification speed against md5sum. Creates a sparse, zero-filled file of a
// catalogue part's exact size, lets the real RepairGameRes check it with the
// real window attached (offscreen), runs md5sum on the same file, alternating
// for several rounds, and prints both speeds, their median ratio and the peak
// resident set size.
//
//   bench_verify [rounds=3] [folder=system temp]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game_res_catalogue.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "log_level.h"
#include "log_manager.h"
#include "progress_relay.h"
#include "wake_up_counter.h"

namespace {

constexpr double kTargetRatio = 0.95;
constexpr long kTargetPeakRssKiB = 80 * 1024;

// User plus system CPU seconds of this process (who = RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN).
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

bool MakeSparsePart(const QString &path, qint64 size)
{
    QFile part(path);
    return part.open(QIODevice::WriteOnly | QIODevice::Truncate) && part.resize(size);
}

// The verification stage on a thread of its own, as the worker's run does it;
// the GUI thread meanwhile runs its event loop and serves the window.
double TimeVerification(GameResWorker *worker, const QString &installDir)
{
    QElapsedTimer timer;
    QThread *stage = QThread::create([worker, installDir] {
        worker->MakeGameResFileList();
        worker->RepairGameRes(installDir, false, 30, 100, QStringLiteral("[game info] bench"));
    });
    QEventLoop loop;
    QObject::connect(stage, &QThread::finished, &loop, &QEventLoop::quit);
    timer.start();
    stage->start();
    loop.exec();
    stage->wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    delete stage;
    QCoreApplication::processEvents();
    return seconds;
}

double TimeMd5sum(const QString &path)
{
    QElapsedTimer timer;
    QProcess md5sum;
    md5sum.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    timer.start();
    md5sum.start(QStringLiteral("md5sum"), {path});
    if (!md5sum.waitForFinished(-1) || md5sum.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No launcher data: the one full run that the first window show starts finds no game.
    QTemporaryDir emptyAppData;
    qputenv("APPDATA", QFile::encodeName(emptyAppData.path()));

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();

    QTemporaryDir logDir;
    LogManager::Instance().Init(QFile::encodeName(logDir.filePath(QStringLiteral("kelvoy.log"))).toStdString(),
                                LOG_LEVEL_TRACE);

    // The process's first show starts the worker's whole run; spend it on a
    // throwaway window so the measured one only relays what the stage emits.
    {
        KelvoyFrame throwaway;
        throwaway.show();
        throwaway.close();
    }
    KelvoyFrame frame;
    frame.show();
    QCoreApplication::processEvents();
    GameResWorker *worker = frame.Worker();
    WakeUpCounter wakeUps(frame.findChild<ProgressRelay *>());
    long signalCount = 0;
    QObject::connect(worker, &GameResWorker::RepairLauncherGameResProgress, worker,
                     [&signalCount](double, const QString &) { ++signalCount; }, Qt::DirectConnection);

    QTemporaryDir parts(folder + QStringLiteral("/bench_verify-XXXXXX"));
    if (!parts.isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(folder));
        return 2;
    }
    const GameResFileInfo row = GameResCatalogue::Compiled().cn.at(0);
    const QString path = parts.filePath(row.name);
    const double megabytes = row.size / 1e6;
    std::printf("part %s, %lld bytes (sparse, zeros), %d rounds\n", qPrintable(row.name),
                static_cast<long long>(row.size), rounds);

    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        double ours = 0;
        double theirs = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if (!MakeSparsePart(path, row.size)) {
                std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
                return 2;
            }
            if ((turn == 0) == (r % 2 == 0)) {
                const long signalsBefore = signalCount;
                const long wakeUpsBefore = wakeUps.count;
                const double cpuBefore = CpuSeconds(RUSAGE_SELF);
                ours = TimeVerification(worker, parts.path());
                const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
                if (QFileInfo::exists(path)) {
                    std::fprintf(stderr, "the zero-filled part was not deleted\n");
                    return 2;
                }
                std::printf("round %d  RepairGameRes  %7.1f MB/s  (%.2f s, CPU %.2f s, %ld signals, %ld window wake-ups)\n",
                            r + 1, megabytes / ours, ours, cpu, signalCount - signalsBefore,
                            wakeUps.count - wakeUpsBefore);
            } else {
                const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
                theirs = TimeMd5sum(path);
                const double cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
                if (theirs < 0) {
                    std::fprintf(stderr, "md5sum failed\n");
                    return 2;
                }
                std::printf("round %d  md5sum         %7.1f MB/s  (%.2f s, CPU %.2f s)\n", r + 1, megabytes / theirs,
                            theirs, cpu);
            }
            std::fflush(stdout);
        }
        ratios.push_back(theirs / ours);
    }
    QFile::remove(path);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double ratio = Median(ratios);
    std::printf("median speed ratio RepairGameRes / md5sum: %.3f (target >= %.2f)\n", ratio, kTargetRatio);
    std::printf("peak RSS: %.1f MB (target < %ld MB)\n", usage.ru_maxrss / 1024.0, kTargetPeakRssKiB / 1024);
    const bool met = ratio >= kTargetRatio && usage.ru_maxrss < kTargetPeakRssKiB;
    std::printf("%s\n", met ? "targets met" : "targets NOT met");

    LogManager::Instance().Uninit();
    return 0;
}
