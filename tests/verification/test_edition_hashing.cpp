// EditionHashing on real files in a temporary folder: every plan's digests
// against the system MD5, how each stream ends, the stop, the byte count;
// PlanHashing by the storage under the folder; the measure, the watch and the
// modes of a plan.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#ifdef __linux__
#include <sys/statfs.h>
#endif

#include "disk_measure.h"
#include "edition_hashing.h"
#include "hash_plan.h"
#include "plan_state.h"
#include "storage_media.h"
#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

Q_DECLARE_METATYPE(HashPlan)
using Stretches = QList<QPair<double, double>>;
Q_DECLARE_METATYPE(Stretches)
// A change asked of a PlanState, the mode expected after it and whether it
// should take effect.
enum class PlanEvent { DecideTogether, DecideAlone, GoTogether, GoBack };
struct PlanStep {
    PlanEvent event;
    PlanMode mode;
    bool tookEffect;
};
using PlanSteps = QList<PlanStep>;
Q_DECLARE_METATYPE(PlanMode)
Q_DECLARE_METATYPE(PlanSteps)

namespace {

// The plans a machine may choose, every kernel included (a group falls back
// to the best kernel the CPU has below the one asked for).
void AddPlanRows(const char *what)
{
    const struct {
        const char *name;
        HashPlan plan;
    } plans[] = {
        {"avx512 x8, 1 thread", HashPlan::Lanes(1, kelvoy::Md5Kernel::Avx512)},
        {"avx512 x8, 2 threads", HashPlan::Lanes(2, kelvoy::Md5Kernel::Avx512)},
        {"avx2 x8, 1 thread", HashPlan::Lanes(1, kelvoy::Md5Kernel::Avx2)},
        {"avx2 x8, 3 threads", HashPlan::Lanes(3, kelvoy::Md5Kernel::Avx2)},
        {"scalar x8, 1 thread", HashPlan::Lanes(1, kelvoy::Md5Kernel::Scalar)},
        {"system md5, 1 thread", HashPlan::Threads(1)},
        {"system md5, 2 threads", HashPlan::Threads(2)},
        {"measured, avx2 x8, 2 threads", HashPlan::Measured(HashPlan::Lanes(2, kelvoy::Md5Kernel::Avx2), "test")},
        {"measured, system md5, 2 threads", HashPlan::Measured(HashPlan::Threads(2), "test")},
    };
    for (const auto &p : plans)
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(what), QLatin1String(p.name)))) << p.plan;
}

// Files of the given sizes in dir, opened; their streams expect `expected`
// (the file's own size where that is -1).
struct OpenFiles {
    std::vector<std::unique_ptr<kelvoy::ReadOnlyFile>> files;
    std::vector<HashStream> streams;
    QList<QByteArray> contents;

    bool Make(const QTemporaryDir &dir, const QList<int> &sizes, const QList<int> &expected = {})
    {
        for (int i = 0; i < sizes.size(); ++i) {
            const QString path = dir.filePath(QStringLiteral("part.%1").arg(i));
            contents << PartBytes(sizes.at(i), 100 + i);
            if (!WriteFile(path, contents.last()))
                return false;
            files.push_back(std::make_unique<kelvoy::ReadOnlyFile>());
            if (files.back()->Open(QFile::encodeName(path).toStdString(), kelvoy::ReadOnlyFile::Access::Sequential) !=
                kelvoy::ReadOnlyFile::OpenResult::Opened)
                return false;
            const int size = i < expected.size() && expected.at(i) >= 0 ? expected.at(i) : sizes.at(i);
            HashStream stream;
            stream.file = files.back().get();
            stream.size = size;
            streams.push_back(stream);
        }
        return true;
    }
};

QByteArray DigestOf(const PartDigest &read)
{
    return read.digest ? QByteArray(reinterpret_cast<const char *>(read.digest->data()), 16) : QByteArray(16, '\0');
}

QByteArray DigestOf(const HashedPart &result)
{
    return DigestOf(result.first);
}

QString ModeName(PlanMode mode)
{
    switch (mode) {
    case PlanMode::Measuring:
        return QStringLiteral("measuring");
    case PlanMode::Together:
        return QStringLiteral("together");
    case PlanMode::AloneUntilMeasured:
        return QStringLiteral("alone until measured");
    case PlanMode::AloneForGood:
        return QStringLiteral("alone for good");
    }
    return QStringLiteral("mode %1").arg(int(mode));
}

// Asks state for the change; whether it took effect.
bool Apply(PlanState &state, PlanEvent event)
{
    switch (event) {
    case PlanEvent::DecideTogether:
        return state.Decide(true);
    case PlanEvent::DecideAlone:
        return state.Decide(false);
    case PlanEvent::GoTogether:
        return state.GoTogether();
    case PlanEvent::GoBack:
        return state.GoBack();
    }
    return false;
}

QString EventName(PlanEvent event)
{
    switch (event) {
    case PlanEvent::DecideTogether:
        return QStringLiteral("decide together");
    case PlanEvent::DecideAlone:
        return QStringLiteral("decide alone");
    case PlanEvent::GoTogether:
        return QStringLiteral("go together");
    case PlanEvent::GoBack:
        return QStringLiteral("go back");
    }
    return QStringLiteral("event %1").arg(int(event));
}

void AddPlanRow(const char *name, PlanMode start, const PlanSteps &steps)
{
    QTest::newRow(name) << start << steps;
}

// "go back: alone for good, took effect"
QString StepText(PlanEvent event, PlanMode mode, bool tookEffect)
{
    return EventName(event) + QStringLiteral(": ") + ModeName(mode) +
           (tookEffect ? QStringLiteral(", took effect") : QStringLiteral(", no effect"));
}

} // namespace

class TestEditionHashing : public QObject {
    Q_OBJECT

private slots:
    void digestsEqualSystemMd5_data();
    void digestsEqualSystemMd5();
    void eachReadEndsOnItsOwn_data();
    void eachReadEndsOnItsOwn();
    void stopEndsEveryStream_data();
    void stopEndsEveryStream();
    void planFollowsTheStorage();
    void mismatchesConfirmedOnHashingThreads_data();
    void mismatchesConfirmedOnHashingThreads();
    void hashPlanSwitch_data();
    void hashPlanSwitch();
    void measureDecides_data();
    void measureDecides();
    void watchGoesBack_data();
    void watchGoesBack();
    void planStateChanges_data();
    void planStateChanges();
};

void TestEditionHashing::digestsEqualSystemMd5_data()
{
    QTest::addColumn<HashPlan>("plan");
    AddPlanRows("ten parts of uneven sizes");
}

// Ten streams of lengths around the block and block-size edges, more streams
// than lanes: each digest equals the system MD5 of its file, and the bytes
// reported grow to the whole edition.
void TestEditionHashing::digestsEqualSystemMd5()
{
    QFETCH(HashPlan, plan);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int mib = 1 << 20;
    const QList<int> sizes = {0, 1, 55, 64, 119, 8192, mib - 1, mib + 1, 3 * mib + 17, 2 * mib};
    OpenFiles open;
    QVERIFY(open.Make(dir, sizes));
    std::atomic<bool> stop{false};
    EditionHashing hashing(open.streams, plan, stop);

    std::int64_t last = 0;
    bool grew = true;
    for (int i = 0; i < sizes.size(); ++i) {
        const HashedPart &result = hashing.WaitFor(i, [&](std::int64_t hashed) {
            grew = grew && hashed > last;
            last = hashed;
        });
        QCOMPARE(int(result.first.end), int(ReadEnd::Complete));
        QCOMPARE(DigestOf(result).toHex(),
                 QCryptographicHash::hash(open.contents.at(i), QCryptographicHash::Md5).toHex());
    }
    QVERIFY(grew);
    std::int64_t total = 0;
    for (int size : sizes)
        total += size;
    QCOMPARE(last, total);
}

void TestEditionHashing::eachReadEndsOnItsOwn_data()
{
    QTest::addColumn<HashPlan>("plan");
    AddPlanRows("longer, shorter and whole parts");
}

// A file longer or shorter than its stream expects ends that stream alone;
// the others in the same group still get their digests.
void TestEditionHashing::eachReadEndsOnItsOwn()
{
    QFETCH(HashPlan, plan);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int size = (1 << 20) + 3;
    OpenFiles open;
    QVERIFY(open.Make(dir, {size, size, size, size + 1, size - 1, size}, {-1, -1, -1, size, size, -1}));
    std::atomic<bool> stop{false};
    EditionHashing hashing(open.streams, plan, stop);
    const QList<ReadEnd> expected = {ReadEnd::Complete, ReadEnd::Complete, ReadEnd::Complete,
                                     ReadEnd::Longer,   ReadEnd::Shorter,  ReadEnd::Complete};
    for (int i = 0; i < expected.size(); ++i) {
        const HashedPart &result = hashing.WaitFor(i, [](std::int64_t) {});
        QCOMPARE(int(result.first.end), int(expected.at(i)));
        if (result.first.end == ReadEnd::Complete)
            QCOMPARE(DigestOf(result), QCryptographicHash::hash(open.contents.at(i), QCryptographicHash::Md5));
    }
}

void TestEditionHashing::stopEndsEveryStream_data()
{
    QTest::addColumn<HashPlan>("plan");
    AddPlanRows("a stop after the first block");
}

// A stop set while a group is mid-way ends every stream as Stopped within a
// block of each: far fewer bytes than the edition are hashed.
void TestEditionHashing::stopEndsEveryStream()
{
    QFETCH(HashPlan, plan);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int size = 24 << 20;
    OpenFiles open;
    QVERIFY(open.Make(dir, {size, size, size, size, size, size, size, size, size, size}));
    std::atomic<bool> stop{false};
    std::int64_t hashed = 0;
    {
        EditionHashing hashing(open.streams, plan, stop);
        for (int i = 0; i < 10; ++i) {
            const HashedPart &result = hashing.WaitFor(i, [&](std::int64_t bytes) {
                hashed = bytes;
                stop.store(true);
            });
            // A measured plan's first part, shorter than its measure, is
            // hashed whole before anything is reported.
            QCOMPARE(int(result.first.end), int(plan.measured && i == 0 ? ReadEnd::Complete : ReadEnd::Stopped));
        }
    }
    // Each thread may finish the rounds it was in before it read the flag.
    QVERIFY2(hashed < 10 * size / 2, qPrintable(QString::number(hashed)));
}

// Measured first where the storage seeks between files or cannot say; one
// part at a time with fewer than two parts; together on storage in memory.
void TestEditionHashing::planFollowsTheStorage()
{
    const HashPlan unknown = PlanHashing(kelvoy::SeekCostOf("/nonexistent/test_edition_hashing"), 10);
    QVERIFY(unknown.measured);
    QVERIFY(unknown.threads >= 1);
    QCOMPARE(QString::fromStdString(unknown.Name()),
             QStringLiteral("measured on the first part: %1 or one part at a time: the system cannot say what "
                            "storage holds it")
                 .arg(QString::fromStdString(PlanHashing(kelvoy::SeekCost::Low, 10).Hashing())));
    const HashPlan seeks = PlanHashing(kelvoy::SeekCost::High, 10);
    QVERIFY(seeks.measured);
    QCOMPARE(QString::fromStdString(seeks.why), QStringLiteral("a rotational disk or a network share holds it"));
    QCOMPARE(PlanHashing(kelvoy::SeekCost::High, 1).threads, 0);

#ifdef __linux__
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994)
        QSKIP("no tmpfs at /dev/shm");
    QTemporaryDir memory(QStringLiteral("/dev/shm/test_edition_hashing-XXXXXX"));
    QVERIFY(memory.isValid());
    const kelvoy::SeekCost inMemory = kelvoy::SeekCostOf(QFile::encodeName(memory.path()).toStdString());
    QCOMPARE(inMemory, kelvoy::SeekCost::Low);
    const HashPlan one = PlanHashing(inMemory, 1);
    QCOMPARE(one.threads, 0);
    QCOMPARE(QString::fromStdString(one.why), QStringLiteral("one part of the catalogue's size"));
    const HashPlan ten = PlanHashing(inMemory, 10);
    QVERIFY(ten.threads >= 1);
    QVERIFY(ten.why.empty());
    QVERIFY(!ten.measured);
    QCOMPARE(ten.lanes, kelvoy::BestMd5Kernel() != kelvoy::Md5Kernel::Scalar);
    if (ten.lanes)
        QCOMPARE(ten.kernel, kelvoy::BestMd5Kernel());
#endif
}

void TestEditionHashing::mismatchesConfirmedOnHashingThreads_data()
{
    QTest::addColumn<HashPlan>("plan");
    QTest::newRow("lanes, 1 thread") << HashPlan::Lanes(1, kelvoy::BestMd5Kernel());
    QTest::newRow("lanes, 2 threads") << HashPlan::Lanes(2, kelvoy::BestMd5Kernel());
}

// A lanes digest that differs from the one a stream expects comes back
// already hashed again with the system's MD5; a matching one does not.
void TestEditionHashing::mismatchesConfirmedOnHashingThreads()
{
    QFETCH(HashPlan, plan);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    OpenFiles open;
    QVERIFY(open.Make(dir, {70000, 300000, 5000, 260000}));
    QList<QByteArray> expected;
    for (int i = 0; i < 4; ++i) {
        // Streams 1 and 3 expect another digest than their files have.
        expected << QCryptographicHash::hash(i % 2 ? PartBytes(10, i) : open.contents.at(i), QCryptographicHash::Md5);
        Md5Bytes bytes{};
        std::copy(expected.last().cbegin(), expected.last().cend(), bytes.begin());
        open.streams[static_cast<size_t>(i)].expected = bytes;
    }
    std::atomic<bool> stop{false};
    EditionHashing hashing(open.streams, plan, stop);
    for (int i = 0; i < 4; ++i) {
        const HashedPart &result = hashing.WaitFor(i, [](std::int64_t) {});
        QCOMPARE(int(result.first.end), int(ReadEnd::Complete));
        const QByteArray actual = QCryptographicHash::hash(open.contents.at(i), QCryptographicHash::Md5);
        QCOMPARE(DigestOf(result), actual);
        QCOMPARE(result.confirmation.has_value(), i % 2 == 1);
        if (result.confirmation) {
            QCOMPARE(int(result.confirmation->end), int(ReadEnd::Complete));
            QCOMPARE(DigestOf(*result.confirmation), actual);
        }
    }
}

void TestEditionHashing::hashPlanSwitch_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("kind"); // of the plan for ten parts in a folder whose storage cannot be told
    QTest::newRow("unset") << QString() << int(HashPlanSwitch::Auto) << false << QStringLiteral("measured");
    QTest::newRow("auto") << QStringLiteral("auto") << int(HashPlanSwitch::Auto) << false << QStringLiteral("measured");
    QTest::newRow("together") << QStringLiteral("together") << int(HashPlanSwitch::Together) << false
                              << QStringLiteral("together");
    QTest::newRow("one-at-a-time") << QStringLiteral("one-at-a-time") << int(HashPlanSwitch::OneAtATime) << false
                                   << QStringLiteral("one at a time");
    QTest::newRow("another word") << QStringLiteral("fast") << int(HashPlanSwitch::Auto) << true
                                  << QStringLiteral("measured");
    QTest::newRow("another case") << QStringLiteral("Together") << int(HashPlanSwitch::Auto) << true
                                  << QStringLiteral("measured");
}

void TestEditionHashing::hashPlanSwitch()
{
    QFETCH(QString, value);
    QFETCH(int, which);
    QFETCH(bool, warned);
    QFETCH(QString, kind);
    std::string warning;
    QCOMPARE(int(ReadHashPlanSwitch(value.toStdString(), warning)), which);
    QCOMPARE(QString::fromStdString(warning), warned
                                                  ? QStringLiteral("DUNMARROW_HASH_PLAN=") + value +
                                                        QStringLiteral(" is not auto, together or one-at-a-time: auto")
                                                  : QString());
    const HashPlan plan = PlanHashing("/nonexistent/test_edition_hashing", 10, static_cast<HashPlanSwitch>(which));
    QCOMPARE(plan.threads == 0 ? QStringLiteral("one at a time")
             : plan.measured   ? QStringLiteral("measured")
                               : QStringLiteral("together"),
             kind);
    if (which != int(HashPlanSwitch::Auto))
        QCOMPARE(QString::fromStdString(plan.why), QStringLiteral("DUNMARROW_HASH_PLAN=") + value);
}

void TestEditionHashing::measureDecides_data()
{
    QTest::addColumn<int>("blocks");       // of 1 MiB, each read and hashed in the times below
    QTest::addColumn<double>("readTime");  // seconds a block's read waited
    QTest::addColumn<double>("hashTime");  // seconds a block's hashing took
    QTest::addColumn<bool>("ended");       // the part ended after the last block
    QTest::addColumn<int>("decidedAfter"); // blocks until a verdict; 0: only at the end
    QTest::addColumn<int>("verdict");
    const int together = int(AloneMeasure::Verdict::Together);
    const int oneAtATime = int(AloneMeasure::Verdict::OneAtATime);
    // 1 MiB hashed in 1.6 ms is one MD5 stream at 0.65 GB/s.
    QTest::newRow("page cache") << 400 << 0.0001 << 0.0016 << false << 64 << together;
    QTest::newRow("disk just ahead of the hashing") << 400 << 0.0003 << 0.0016 << false << 64 << together;
    QTest::newRow("reads 0.4 of the hashing") << 400 << 0.00064 << 0.0016 << false << 64 << together;
    // 0.82 GB/s read against 0.58 GB/s hashing, as a cold disk measured.
    QTest::newRow("reads 0.7 of the hashing") << 400 << 0.00112 << 0.0016 << false << 64 << together;
    QTest::newRow("reads as long as the hashing") << 400 << 0.0016 << 0.0016 << false << 64 << together;
    QTest::newRow("reads 1.1 of the hashing") << 400 << 0.00176 << 0.0016 << false << 64 << oneAtATime;
    QTest::newRow("hard disk at 150 MB/s") << 400 << 0.0054 << 0.0016 << false << 64 << oneAtATime;
    QTest::newRow("stalling disk, decided by time") << 400 << 0.1 << 0.0016 << false << 10 << oneAtATime;
    QTest::newRow("short part from the page cache") << 3 << 0.0001 << 0.0016 << true << 0 << together;
    QTest::newRow("short part from a hard disk") << 3 << 0.0054 << 0.0016 << true << 0 << oneAtATime;
    QTest::newRow("nothing read") << 0 << 0.0 << 0.0 << true << 0 << oneAtATime;
}

// The first part alone decides together only when its reads took at most
// its hashing time (the disk keeps ahead of one MD5 stream), after 64 MiB or
// a second, or at its end; the rate it gives the watch is its bytes over its
// read and hashing seconds.
void TestEditionHashing::measureDecides()
{
    QFETCH(int, blocks);
    QFETCH(double, readTime);
    QFETCH(double, hashTime);
    QFETCH(bool, ended);
    QFETCH(int, decidedAfter);
    QFETCH(int, verdict);
    AloneMeasure measure;
    int decided = 0;
    for (int block = 1; block <= blocks && decided == 0; ++block) {
        measure.Add(1 << 20, readTime, hashTime);
        if (measure.Decide(false) != AloneMeasure::Verdict::Undecided)
            decided = block;
    }
    QCOMPARE(decided, decidedAfter);
    QCOMPARE(int(measure.Decide(ended || decided > 0)), verdict);
    // What the part alone achieved: the bytes added over their read and
    // hashing seconds together (none read: 0).
    const int added = decided > 0 ? decided : blocks;
    const double bytes = double(added) * (1 << 20);
    const double expected = added > 0 ? bytes / (added * (readTime + hashTime)) : 0;
    QCOMPARE(measure.Bytes(), std::int64_t(added) << 20);
    QVERIFY2(qAbs(measure.AloneRate() - expected) <= 1e-9 * expected,
             qPrintable(QStringLiteral("%1 B/s, expected %2 B/s").arg(measure.AloneRate()).arg(expected)));
}

void TestEditionHashing::watchGoesBack_data()
{
    // Samples every 0.5 s from 100 s on (any origin); bytes per second in
    // each stretch of the given seconds; the first part alone made 0.65 GB/s.
    QTest::addColumn<Stretches>("stretches"); // seconds, GB/s
    QTest::addColumn<double>("backAt");       // seconds after the start; -1: never
    QTest::newRow("keeps ahead") << Stretches{{20, 2.0}} << -1.0;
    QTest::newRow("as fast as alone") << Stretches{{20, 0.65}} << -1.0;
    QTest::newRow("seeking disk") << Stretches{{20, 0.1}} << 4.0;
    QTest::newRow("first part was cached") << Stretches{{2, 2.0}, {18, 0.1}} << 5.0;
    QTest::newRow("a short stall") << Stretches{{5, 2.0}, {2, 0.0}, {13, 2.0}} << -1.0;
}

// Together goes back to one part at a time once, when the combined rate over
// the last 4 seconds is below what the first part made alone.
void TestEditionHashing::watchGoesBack()
{
    QFETCH(Stretches, stretches);
    QFETCH(double, backAt);
    TogetherWatch watch(0.65e9);
    const double origin = 100;
    double seconds = 0;
    double bytes = 0;
    double back = -1;
    int times = 0;
    for (const auto &stretch : stretches) {
        for (double end = seconds + stretch.first; seconds < end - 1e-9;) {
            if (watch.Sample(origin + seconds, static_cast<std::int64_t>(bytes))) {
                ++times;
                back = seconds;
            }
            seconds += 0.5;
            bytes += 0.5 * stretch.second * 1e9;
        }
    }
    QCOMPARE(back, backAt);
    QCOMPARE(times, backAt < 0 ? 0 : 1);
    if (backAt >= 0)
        QVERIFY2(QString::fromStdString(watch.Figures())
                     .endsWith(QStringLiteral(" over the last 4 s against 0.65 "
                                              "GB/s for the first part alone")),
                 watch.Figures().c_str());
}

void TestEditionHashing::planStateChanges_data()
{
    using E = PlanEvent;
    using M = PlanMode;
    QTest::addColumn<PlanMode>("start");
    QTest::addColumn<PlanSteps>("steps"); // each change, the mode after it, whether it took effect
    AddPlanRow("measured together, then its reads fall behind", M::Measuring,
               {
                   {E::DecideTogether, M::Together, true},
                   {E::DecideAlone, M::Together, false},
                   {E::GoTogether, M::Together, false},
                   {E::GoBack, M::AloneForGood, true},
                   {E::GoBack, M::AloneForGood, false},
                   {E::GoTogether, M::AloneForGood, false},
                   {E::DecideTogether, M::AloneForGood, false},
               });
    AddPlanRow("measured alone, measured again together, then back", M::Measuring,
               {
                   {E::DecideAlone, M::AloneUntilMeasured, true},
                   {E::DecideTogether, M::AloneUntilMeasured, false},
                   {E::GoBack, M::AloneUntilMeasured, false},
                   {E::GoTogether, M::Together, true},
                   {E::GoTogether, M::Together, false},
                   {E::DecideAlone, M::Together, false},
                   {E::GoBack, M::AloneForGood, true},
                   {E::GoTogether, M::AloneForGood, false},
               });
    AddPlanRow("measuring: a verdict only", M::Measuring,
               {
                   {E::GoTogether, M::Measuring, false},
                   {E::GoBack, M::Measuring, false},
                   {E::DecideAlone, M::AloneUntilMeasured, true},
               });
    AddPlanRow("together: back only", M::Together,
               {
                   {E::DecideTogether, M::Together, false},
                   {E::DecideAlone, M::Together, false},
                   {E::GoTogether, M::Together, false},
                   {E::GoBack, M::AloneForGood, true},
               });
    AddPlanRow("alone until measured: together only", M::AloneUntilMeasured,
               {
                   {E::GoBack, M::AloneUntilMeasured, false},
                   {E::DecideAlone, M::AloneUntilMeasured, false},
                   {E::DecideTogether, M::AloneUntilMeasured, false},
                   {E::GoTogether, M::Together, true},
               });
    AddPlanRow("alone for good: nothing", M::AloneForGood,
               {
                   {E::DecideTogether, M::AloneForGood, false},
                   {E::DecideAlone, M::AloneForGood, false},
                   {E::GoTogether, M::AloneForGood, false},
                   {E::GoBack, M::AloneForGood, false},
               });
}

// A plan's mode changes only by the ways allowed from where it is, each at
// most once, and each change says whether it took effect; Alone() holds in
// the two modes of one part at a time.
void TestEditionHashing::planStateChanges()
{
    QFETCH(PlanMode, start);
    QFETCH(PlanSteps, steps);
    PlanState state(start);
    QCOMPARE(ModeName(state.Mode()), ModeName(start));
    QStringList expected;
    QStringList actual;
    for (const PlanStep &step : steps) {
        expected << StepText(step.event, step.mode, step.tookEffect);
        const bool tookEffect = Apply(state, step.event);
        const PlanMode mode = state.Mode();
        actual << StepText(step.event, mode, tookEffect);
        QCOMPARE(state.Alone(), mode == PlanMode::AloneUntilMeasured || mode == PlanMode::AloneForGood);
    }
    QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestEditionHashing)
#include "test_edition_hashing.moc"
