// Faults that only a replaced system call forces on cue: a close requested
// while a part's last read is under way, hashing threads that cannot start,
// and a disk slower than the hashing under a measured plan. RepairGameRes on
// real files in a temporary folder, the real log.
#include <atomic>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "cpu_cache.h"
#include "hash_plan.h"
#include "game_res_repair.h"
#include "interposed_calls.h"
#include "log_capture.h"
#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

Q_DECLARE_METATYPE(HashPlan)

namespace {

const QString kTag = QStringLiteral("[game info] tester");
const QString kPart1 = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
const QString kPart2 = QStringLiteral("tamsbrook_1.0.0_V.zip.002");
const QString kPart3 = QStringLiteral("tamsbrook_1.0.0_V.zip.003");
// Whole chunks, as the parts but the last of an edition are: the chunk loop
// itself ends with no read of the stop flag after the last read.
constexpr int kSize = 3 * 8192;

QStringList Matching(const QStringList &lines, const QString &part)
{
    return lines.filter(part);
}

} // namespace

class TestHashingFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopDuringLastReadKeepsPart_data();
    void stopDuringLastReadKeepsPart();
    void threadsThatCannotStartLeaveOneAtATime_data();
    void threadsThatCannotStartLeaveOneAtATime();
    void measuredPlanFollowsTheDisk_data();
    void measuredPlanFollowsTheDisk();
    void hintsOnlyWhileReadsWait();
    void hashingThreadWithoutMemoryKeepsItsParts_data();
    void hashingThreadWithoutMemoryKeepsItsParts();
    void readAheadThreadWithoutMemoryKeepsItsPart();
    void folderThatMissesWritesReadsCorruptPartAgain_data();
    void folderThatMissesWritesReadsCorruptPartAgain();
    void aloneReadsFitTheCache_data();
    void aloneReadsFitTheCache();

private:
    QString PartPath(const QString &name) const { return dir_->filePath(name); }
    // Part 1 intact and part 2 corrupt, both written, and their rows; empty
    // when they could not be written.
    GameResFileList IntactThenCorrupt(int seed, QByteArray &good, QByteArray &bad) const
    {
        good = PartBytes(kSize, seed);
        bad = good;
        bad[50] = static_cast<char>(bad[50] ^ 0x01);
        if (!WriteFile(PartPath(kPart1), good) || !WriteFile(PartPath(kPart2), bad))
            return {};
        return {{kPart1, kSize, UpperMd5(good)}, {kPart2, kSize, UpperMd5(good)}};
    }

    QScopedPointer<QTemporaryDir> dir_;
};

void TestHashingFaults::initTestCase()
{
    LogCapture::Open();
}

void TestHashingFaults::init()
{
    dir_.reset(new QTemporaryDir());
    QVERIFY(dir_->isValid());
    LogCapture::Take();
}

void TestHashingFaults::cleanup()
{
    interposed::StopAtEndOf(QString(), nullptr);
    interposed::FailThreadStartsAfter(-1);
    interposed::SlowReadsOf({});
    interposed::FailLargeAllocationsElsewhere(0);
    interposed::ReportFileSystem(0);
    interposed::FailReadsOf(QString(), 0);
}

void TestHashingFaults::stopDuringLastReadKeepsPart_data()
{
    QTest::addColumn<HashPlan>("plan");
    QTest::newRow("one part at a time") << HashPlan::OneAtATime();
    QTest::newRow("system md5 on 2 threads") << HashPlan::Threads(2);
    QTest::newRow("lanes on 1 thread") << HashPlan::Lanes(1, kelvoy::BestMd5Kernel());
}

// A close requested while a corrupt part's last read is under way keeps the
// part, in every plan: the flag is read after that read and before removal.
void TestHashingFaults::stopDuringLastReadKeepsPart()
{
    QFETCH(HashPlan, plan);
    const QByteArray bad = PartBytes(kSize, 1);
    QVERIFY(WriteFile(PartPath(kPart1), bad));
    QVERIFY(WriteFile(PartPath(kPart2), bad));
    const QString wrong = UpperMd5(PartBytes(kSize, 2));
    const GameResFileList files = {{kPart1, kSize, wrong}, {kPart2, kSize, wrong}};
    StageRecorder run;
    interposed::StopAtEndOf(PartPath(kPart1), &run.stop);

    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, plan);

    QVERIFY(run.stop.load());
    QCOMPARE(result, QStringLiteral(" user request exit"));
    QCOMPARE(ReadFile(PartPath(kPart1)), bad);
    QCOMPARE(ReadFile(PartPath(kPart2)), bad);
    const QStringList log = LogCapture::Take();
    QVERIFY2(log.filter(QStringLiteral("remove this file")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY2(log.filter(QStringLiteral("deleted")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
}

void TestHashingFaults::threadsThatCannotStartLeaveOneAtATime_data()
{
    QTest::addColumn<HashPlan>("plan");
    QTest::addColumn<int>("starts");
    QTest::newRow("the second of two system md5 threads") << HashPlan::Threads(2) << 1;
    QTest::newRow("the only lanes thread") << HashPlan::Lanes(1, kelvoy::BestMd5Kernel()) << 0;
}

// Hashing threads that cannot start end neither the process nor the check:
// the ones started are stopped, and every part is decided one at a time.
void TestHashingFaults::threadsThatCannotStartLeaveOneAtATime()
{
    QFETCH(HashPlan, plan);
    QFETCH(int, starts);
    const QByteArray good1 = PartBytes(kSize, 3);
    const QByteArray good2 = PartBytes(kSize, 4);
    const QByteArray good3 = PartBytes(kSize, 5);
    QByteArray bad2 = good2;
    bad2[100] = static_cast<char>(bad2[100] ^ 0x01);
    QVERIFY(WriteFile(PartPath(kPart1), good1));
    QVERIFY(WriteFile(PartPath(kPart2), bad2));
    QVERIFY(WriteFile(PartPath(kPart3), good3));
    const GameResFileList files = {
        {kPart1, kSize, UpperMd5(good1)}, {kPart2, kSize, UpperMd5(good2)}, {kPart3, kSize, UpperMd5(good3)}};
    StageRecorder run;
    interposed::FailThreadStartsAfter(starts);

    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, plan);
    interposed::FailThreadStartsAfter(-1);

    QCOMPARE(result, QString());
    QCOMPARE(ReadFile(PartPath(kPart1)), good1);
    QVERIFY(!QFileInfo::exists(PartPath(kPart2)));
    QCOMPARE(ReadFile(PartPath(kPart3)), good3);
    const QStringList log = LogCapture::Take();
    const QStringList plans = log.filter(kTag + QStringLiteral(" md5 path: "));
    QCOMPARE(plans.size(), 2);
    QVERIFY2(plans.at(0).startsWith(QStringLiteral("warning|") + kTag + QStringLiteral(" md5 path: ") +
                                    QString::fromStdString(plan.Name()) + QStringLiteral(" could not start (")),
             qPrintable(plans.at(0)));
    QVERIFY2(plans.at(0).endsWith(QStringLiteral("); checking one part at a time")), qPrintable(plans.at(0)));
    QCOMPARE(plans.at(1),
             QStringLiteral("info|") + kTag +
                 QStringLiteral(" md5 path: system md5, one part at a time: the hashing threads could not start"));
    QCOMPARE(Matching(log, QStringLiteral(" md5 matched")).size(), 2);
    QCOMPARE(Matching(log, QStringLiteral(" deleted successfully")).size(), 1);
}

void TestHashingFaults::measuredPlanFollowsTheDisk_data()
{
    QTest::addColumn<QList<int>>("mebibytes");    // each part's size
    QTest::addColumn<QList<int>>("microseconds"); // each read() of that part waits this long first
    QTest::addColumn<QStringList>("changes");     // how each plan change after the first line begins and ends
    QTest::addColumn<int>("lanesLines");          // part lines naming the lanes' path
    const QString together = QString::fromStdString(HashPlan::Lanes(2, kelvoy::BestMd5Kernel()).Hashing());
    const QString oneAtATime = QStringLiteral("one part at a time");
    // Each read of a block (at most 1 MiB) waits 10 ms, a block hashes in at
    // most some 1.5 ms: the part at index 1 is corrupt and read once, with
    // the system's MD5.
    QTest::newRow("a disk slower than the hashing") << QList<int>{4, 4, 4} << QList<int>{10000, 10000, 10000}
                                                    << QStringList{QStringLiteral("measured "), oneAtATime} << 0;
    // The first part as from the page cache, the others at some 12 MB/s per
    // thread together: back after 4 s, each part on in a lane of its thread.
    QTest::newRow("a first part from the page cache")
        << QList<int>{8, 48, 48, 48} << QList<int>{0, 20000, 20000, 20000}
        << QStringList{QStringLiteral("measured "), together, QStringLiteral("together read "),
                       QStringLiteral(" for the first part alone: one part at a time for the rest")}
        << 3;
    // A first part that came slowly, the rest fast: the second part's own
    // measure turns the parts after it together.
    QTest::newRow("a first part from a slow place")
        << QList<int>{4, 8, 8, 8} << QList<int>{10000, 0, 0, 0}
        << QStringList{QStringLiteral("measured "), oneAtATime, QStringLiteral("measured again "), together} << 2;
}

// A measured plan hashes together only while the disk keeps up with one MD5
// stream: it stays one at a time on a slow disk, goes back when together
// falls behind the first part, and turns together when a later part comes
// fast. Every part is read once (the corrupt one twice where the lanes found
// it: their confirmation), and decided as its digest says.
void TestHashingFaults::measuredPlanFollowsTheDisk()
{
    QFETCH(QList<int>, mebibytes);
    QFETCH(QList<int>, microseconds);
    QFETCH(QStringList, changes);
    QFETCH(int, lanesLines);
    constexpr int kMiB = 1 << 20;
    constexpr int kCorrupt = 1;
    GameResFileList files;
    QList<QPair<QString, int>> slow;
    for (int i = 0; i < mebibytes.size(); ++i) {
        const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        const int size = mebibytes.at(i) * kMiB;
        const QByteArray bytes = PartBytes(size, 10 + i);
        QVERIFY(WriteFile(PartPath(name), bytes));
        files.append({name, size, UpperMd5(i == kCorrupt ? PartBytes(size, 20) : bytes)});
        slow.append({PartPath(name), microseconds.at(i)});
    }
    interposed::SlowReadsOf(slow);
    StageRecorder run;
    const HashPlan plan = HashPlan::Measured(HashPlan::Lanes(2, kelvoy::BestMd5Kernel()),
                                             "a rotational disk or a network share holds it");

    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, plan);

    QCOMPARE(result, QString());
    const QStringList log = LogCapture::Take();
    const QStringList plans = log.filter(kTag + QStringLiteral(" md5 path: "));
    QCOMPARE(plans.size(), 1 + changes.size() / 2);
    QCOMPARE(plans.at(0),
             QStringLiteral("info|") + kTag + QStringLiteral(" md5 path: ") + QString::fromStdString(plan.Name()));
    for (int c = 0; c < changes.size() / 2; ++c) {
        const QString &line = plans.at(1 + c);
        QVERIFY2(line.startsWith(QStringLiteral("info|") + kTag + QStringLiteral(" md5 path: ") + changes.at(2 * c)),
                 qPrintable(line));
        QVERIFY2(line.endsWith(changes.at(2 * c + 1)), qPrintable(line));
    }
    const QString lanesPath = QStringLiteral(" md5 path: ") + QString::fromStdString(plan.LanesName());
    QCOMPARE(Matching(log, lanesPath).size(), lanesLines);
    for (int i = 0; i < files.size(); ++i) {
        const qint64 size = files.at(i).size;
        const bool inLanes = !Matching(log, files.at(i).name + lanesPath).isEmpty();
        QCOMPARE(interposed::BytesReadOf(PartPath(files.at(i).name)), i == kCorrupt && inLanes ? 2 * size : size);
        QCOMPARE(QFileInfo::exists(PartPath(files.at(i).name)), i != kCorrupt);
    }
    QCOMPARE(Matching(log, QStringLiteral(" md5 matched")).size(), files.size() - 1);
}

// A part read on its own from the page cache gets no read-ahead hint; one
// whose reads wait for the disk does.
void TestHashingFaults::hintsOnlyWhileReadsWait()
{
    constexpr int kMiB = 1 << 20;
    const QByteArray cached = PartBytes(16 * kMiB, 50);
    const QByteArray waiting = PartBytes(16 * kMiB, 51);
    QVERIFY(WriteFile(PartPath(kPart1), cached));
    QVERIFY(WriteFile(PartPath(kPart2), waiting));
    QVERIFY(ReadFile(PartPath(kPart1)) == cached);
    const GameResFileList files = {{kPart1, 16 * kMiB, UpperMd5(cached)}, {kPart2, 16 * kMiB, UpperMd5(waiting)}};
    interposed::SlowReadsOf({{PartPath(kPart1), 0}, {PartPath(kPart2), 2000}});
    StageRecorder run;

    const QString result =
        RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, HashPlan::OneAtATime());

    QCOMPARE(result, QString());
    QCOMPARE(Matching(LogCapture::Take(), QStringLiteral(" md5 matched")).size(), 2);
    QCOMPARE(interposed::HintsOf(PartPath(kPart1)), 0);
    // Every block but the last few, whose window ahead is past the end.
    QVERIFY2(interposed::HintsOf(PartPath(kPart2)) >= 12,
             qPrintable(QString::number(interposed::HintsOf(PartPath(kPart2)))));
}

void TestHashingFaults::hashingThreadWithoutMemoryKeepsItsParts_data()
{
    QTest::addColumn<HashPlan>("plan");
    QTest::newRow("lanes on 2 threads") << HashPlan::Lanes(2, kelvoy::BestMd5Kernel());
    QTest::newRow("system md5 on 2 threads") << HashPlan::Threads(2);
    QTest::newRow("measured, lanes on 2 threads")
        << HashPlan::Measured(HashPlan::Lanes(2, kelvoy::BestMd5Kernel()), "a test");
}

// Hashing threads whose blocks cannot be allocated end neither the process
// nor the run: each of their parts is kept with a line saying why, and the
// check goes on to its end.
void TestHashingFaults::hashingThreadWithoutMemoryKeepsItsParts()
{
    QFETCH(HashPlan, plan);
    QByteArray good, bad;
    const GameResFileList files = IntactThenCorrupt(6, good, bad);
    QVERIFY(!files.isEmpty());
    StageRecorder run;
    interposed::FailLargeAllocationsElsewhere(16 * 1024);

    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, plan);
    interposed::FailLargeAllocationsElsewhere(0);

    QCOMPARE(result, QString());
    QCOMPARE(ReadFile(PartPath(kPart1)), good);
    QCOMPARE(ReadFile(PartPath(kPart2)), bad);
    const QStringList log = LogCapture::Take();
    QCOMPARE(log.filter(QStringLiteral(" read failed: its hashing thread failed: out of memory")).size(), 2);
    QVERIFY2(run.Lines().last().endsWith(kPart2 + QStringLiteral(" md5 not matched, repair failed")),
             qPrintable(run.Lines().last()));
}

// A part checked on its own whose read-ahead thread cannot have the memory
// for a read's error text ends neither the process nor the run: the part is
// kept with a line saying why, and the part before it is checked as ever.
void TestHashingFaults::readAheadThreadWithoutMemoryKeepsItsPart()
{
    QByteArray good, bad;
    const GameResFileList files = IntactThenCorrupt(7, good, bad);
    QVERIFY(!files.isEmpty());
    StageRecorder run;
    interposed::FailReadsOf(PartPath(kPart2), EIO);
    // Less than the system's text for EIO; the read-ahead's slots are had on
    // this thread, which is spared.
    interposed::FailLargeAllocationsElsewhere(16);

    const QString result =
        RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, HashPlan::OneAtATime());
    interposed::FailLargeAllocationsElsewhere(0);
    interposed::FailReadsOf(QString(), 0);

    QCOMPARE(result, QString());
    QCOMPARE(ReadFile(PartPath(kPart1)), good);
    QCOMPARE(ReadFile(PartPath(kPart2)), bad);
    const QStringList log = LogCapture::Take();
    QCOMPARE(Matching(log, QStringLiteral(" md5 matched")).size(), 1);
    QCOMPARE(log.filter(QStringLiteral(" read failed: its read-ahead thread failed: out of memory")).size(), 1);
}

void TestHashingFaults::folderThatMissesWritesReadsCorruptPartAgain_data()
{
    QTest::addColumn<HashPlan>("plan");
    QTest::newRow("one part at a time") << HashPlan::OneAtATime();
    QTest::newRow("lanes on 1 thread") << HashPlan::Lanes(1, kelvoy::BestMd5Kernel());
}

// On a folder whose file system may miss writes (FUSE here), a corrupt part
// is read once more, only that one, before it goes; an intact one is read
// once.
void TestHashingFaults::folderThatMissesWritesReadsCorruptPartAgain()
{
    QFETCH(HashPlan, plan);
    QByteArray good, bad;
    const GameResFileList files = IntactThenCorrupt(7, good, bad);
    QVERIFY(!files.isEmpty());
    StageRecorder run;
    interposed::ReportFileSystem(0x65735546);
    interposed::SlowReadsOf({{PartPath(kPart1), 0}, {PartPath(kPart2), 0}});

    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, plan);

    QCOMPARE(result, QString());
    QCOMPARE(interposed::BytesReadOf(PartPath(kPart1)), qint64(kSize));
    // Lanes: the lanes, their confirmation, and the second read before removal.
    const qint64 reads = plan.lanes ? 3 : 2;
    QCOMPARE(interposed::BytesReadOf(PartPath(kPart2)), reads * kSize);
    QCOMPARE(ReadFile(PartPath(kPart1)), good);
    QVERIFY(!QFileInfo::exists(PartPath(kPart2)));
    const QStringList log = LogCapture::Take();
    QCOMPARE(log.filter(QStringLiteral(" is on fuse, where a write can pass unseen; reading it once more before it "
                                       "is removed"))
                 .size(),
             1);
}

void TestHashingFaults::aloneReadsFitTheCache_data()
{
    QTest::addColumn<qint64>("level2");    // bytes of a core's level-2 cache, 0: unknown
    QTest::addColumn<qint64>("blockSize"); // the block a part alone is read in there
    QTest::newRow("unknown") << qint64(0) << qint64(64 * 1024);
    QTest::newRow("512 KiB, an EPYC with AVX2 only") << qint64(512 * 1024) << qint64(64 * 1024);
    QTest::newRow("1 MiB") << qint64(1024 * 1024) << qint64(128 * 1024);
    QTest::newRow("1.25 MiB, in whole chunks") << qint64(1280 * 1024) << qint64(160 * 1024);
    QTest::newRow("256 KiB, at the least") << qint64(256 * 1024) << qint64(32 * 1024);
    QTest::newRow("64 KiB, at the least") << qint64(64 * 1024) << qint64(32 * 1024);
    QTest::newRow("32 MiB, at the most") << qint64(32 * 1024 * 1024) << qint64(1024 * 1024);
}

// A part checked on its own is read in blocks sized from the core's level-2
// cache, no larger: the copy out of the page cache stays in that cache for
// the MD5 (TestPartCheck::chunksAndDigest: still reported per 8 KiB chunk).
void TestHashingFaults::aloneReadsFitTheCache()
{
    QFETCH(qint64, level2);
    QFETCH(qint64, blockSize);
    QCOMPARE(AloneReadSizeFor(level2), blockSize);

    constexpr int kSize = 4 << 20;
    const QByteArray bytes = PartBytes(kSize, 60);
    QVERIFY(WriteFile(PartPath(kPart1), bytes));
    const GameResFileList files = {{kPart1, kSize, UpperMd5(bytes)}};
    interposed::SlowReadsOf({{PartPath(kPart1), 0}});
    StageRecorder run;

    const QString result =
        RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, HashPlan::OneAtATime());

    QCOMPARE(result, QString());
    QCOMPARE(Matching(LogCapture::Take(), QStringLiteral(" md5 matched")).size(), 1);
    QCOMPARE(interposed::LargestReadOf(PartPath(kPart1)), AloneReadSizeFor(kelvoy::Level2CacheBytes()));
}

QTEST_GUILESS_MAIN(TestHashingFaults)
#include "test_hashing_faults.moc"
