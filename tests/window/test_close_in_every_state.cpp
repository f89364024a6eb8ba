// Closing the window while the run is in each of its slow states returns
// within a second, with both cores busy, and the corrupt part that the run
// would have deleted is still there. The machine: a launcher whose game
// folder holds one corrupt part (sparse, so hashing it takes a while and costs
// no disk), and a second launcher whose data puts the run into the state.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include "frame_parts.h"
#include "fixture_writer.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "store_snapshot.h"
#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

namespace {

const QString kPart = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
constexpr qint64 kPartSize = 1024ll * 1024 * 1024;

enum class State { BeforeRun, MappingLongPath, MappingOverlongPath, LoadingLargestStore, WaitingForLock, Hashing };

// Keeps every core busy while it lives, as other programs would.
class CpuLoad {
public:
    CpuLoad()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!done_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~CpuLoad()
    {
        done_.store(true);
        for (std::thread &thread : threads_)
            thread.join();
    }

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> threads_;
};

// A Windows path of components many folders deep: "C:/a/a/.../a".
QString DeepWindowsPath(int components)
{
    QString path = QStringLiteral("C:");
    path.reserve(2 + 2 * components);
    for (int i = 0; i < components; ++i)
        path += QStringLiteral("/a");
    return path;
}

bool HasProgress(const QSignalSpy &progress, const QString &message)
{
    for (const QList<QVariant> &args : progress)
        if (args.at(1).toString() == message)
            return true;
    return false;
}

bool HasChunkProgress(const QSignalSpy &progress)
{
    for (const QList<QVariant> &args : progress)
        if (args.at(1).toString().isEmpty() && args.at(0).toDouble() > 30.0)
            return true;
    return false;
}

} // namespace

Q_DECLARE_METATYPE(State)

class TestCloseInEveryState : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root_;
    QString appData_;

    QString InstallDir() const { return root_.filePath(QStringLiteral("games/orvex")); }
    QString PartPath() const { return InstallDir() + QLatin1Char('/') + kPart; }
    QString SlowData() const { return appData_ + QLatin1Char('/') + kCn11.dataDir; }

    // The corrupt part is still there, at its size.
    bool PartKept() const
    {
        const QFileInfo part(PartPath());
        return part.isFile() && part.size() == kPartSize;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        // The application-data folder inside a Wine prefix of this user's,
        // whose drive C: the Windows paths below are followed through.
        const QString prefix = root_.filePath(QStringLiteral("prefix"));
        appData_ = prefix + QStringLiteral("/drive_c/users/me/AppData/Roaming");
        QVERIFY(QDir().mkpath(appData_));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/dosdevices")));
        QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix + QStringLiteral("/dosdevices/c:")));
        SetAppData(appData_);
        QVERIFY(QDir().mkpath(InstallDir()));
        QVERIFY(AddLauncher(appData_, kCn12, InstallDir()));
    }

    void init()
    {
        QVERIFY(QDir(SlowData()).removeRecursively());
        QFile::remove(PartPath());
        QFile part(PartPath());
        QVERIFY(part.open(QIODevice::WriteOnly));
        QVERIFY(part.resize(kPartSize));
    }

    void closeReturnsWithinASecond_data()
    {
        QTest::addColumn<State>("state");
        QTest::newRow("before the run") << State::BeforeRun;
        QTest::newRow("mapping a Windows path of 16,000 folders") << State::MappingLongPath;
        QTest::newRow("a Windows path of 60,000 folders") << State::MappingOverlongPath;
        QTest::newRow("loading the largest store accepted") << State::LoadingLargestStore;
        QTest::newRow("waiting for a store's lock") << State::WaitingForLock;
        QTest::newRow("hashing") << State::Hashing;
    }

    // The close returns within a second with the worker ended, and the part
    // the run would have deleted is kept.
    void closeReturnsWithinASecond()
    {
        QFETCH(State, state);
        QProcess holder;
        switch (state) {
        case State::BeforeRun:
        case State::Hashing:
            break;
        case State::MappingLongPath:
            QVERIFY(AddLauncher(appData_, kCn11, DeepWindowsPath(16000)));
            break;
        case State::MappingOverlongPath:
            QVERIFY(AddLauncher(appData_, kCn11, DeepWindowsPath(60000)));
            break;
        case State::LoadingLargestStore: {
            // The smallest entries take MMKV longest to load for their size.
            const auto cap = static_cast<qint64>(StoreSnapshot::kMaxStoreBytes);
            QVERIFY(QDir().mkpath(SlowData()));
            QVERIFY(FixtureWriter::Fill(SlowData(), QStringLiteral("gamedata.dat"), int(cap / 16), 1));
            const qint64 size = QFileInfo(SlowData() + QStringLiteral("/gamedata.dat")).size();
            QVERIFY2(size > cap / 2 && size <= cap, qPrintable(QString::number(size)));
            break;
        }
        case State::WaitingForLock:
            QVERIFY(AddLauncher(appData_, kCn11, InstallDir()));
            holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            holder.start(FixtureWriter::WriterPath(),
                         {QStringLiteral("--hold"), SlowData(), QStringLiteral("gamedata.dat")});
            QVERIFY(holder.waitForReadyRead(30000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
            break;
        }

        const CpuLoad load;
        KelvoyFrame frame(CnCatalogue({GameResFileInfo{kPart, kPartSize, UpperMd5(QByteArrayLiteral("intact"))}}));
        auto *worker = frame.findChild<GameResWorker *>();
        QVERIFY(worker);
        QSignalSpy progress(worker, &GameResWorker::RepairLauncherGameResProgress);
        ShowAndRun(frame);
        if (state == State::Hashing) {
            QTRY_VERIFY_WITH_TIMEOUT(HasChunkProgress(progress), 60000);
        } else if (state != State::BeforeRun) {
            QTRY_VERIFY_WITH_TIMEOUT(HasProgress(progress, QStringLiteral("[repair]scan launcher info...")), 60000);
            if (state == State::WaitingForLock)
                QTest::qWait(300);
        }

        QElapsedTimer closing;
        closing.start();
        QVERIFY(frame.close());
        const qint64 took = closing.elapsed();
        holder.closeWriteChannel();
        holder.waitForFinished(30000);

        QVERIFY2(took < 1000, qPrintable(QStringLiteral("the close took %1 ms").arg(took)));
        QVERIFY(worker->isFinished());
        QVERIFY(PartKept());
    }
};

QTEST_MAIN(TestCloseInEveryState)
#include "test_close_in_every_state.moc"
