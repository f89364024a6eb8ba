// EditionHashing on real files in a temporary folder: every plan's digests
// against the system MD5, how each stream ends, the stop, the byte count; and
// PlanHashing by the storage under the folder.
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

#include "edition_hashing.h"
#include "storage_media.h"
#include "verification_fixture.h"

using namespace verification;

Q_DECLARE_METATYPE(HashPlan)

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
            streams.push_back({files.back().get(), size});
        }
        return true;
    }
};

QByteArray DigestOf(const HashedPart &result)
{
    return QByteArray(reinterpret_cast<const char *>(result.digest), 16);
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
        QCOMPARE(int(result.end), int(ReadEnd::Complete));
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
        QCOMPARE(int(result.end), int(expected.at(i)));
        if (result.end == ReadEnd::Complete)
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
            QCOMPARE(int(result.end), int(ReadEnd::Stopped));
        }
    }
    // Each thread may finish the rounds it was in before it read the flag.
    QVERIFY2(hashed < 10 * size / 2, qPrintable(QString::number(hashed)));
}

// One part at a time where the storage seeks between files or cannot say,
// or with fewer than two parts; together on storage in memory.
void TestEditionHashing::planFollowsTheStorage()
{
    const HashPlan unknown = PlanHashing(kelvoy::SeekCostOf("/nonexistent/test_edition_hashing"), 10);
    QCOMPARE(unknown.threads, 0);
    QCOMPARE(QString::fromStdString(unknown.Name()),
             QStringLiteral("system md5, one part at a time: the system cannot say what storage holds it"));

    QTemporaryDir disk;
    QVERIFY(disk.isValid());
    const std::string diskPath = QFile::encodeName(disk.path()).toStdString();
    const HashPlan onDisk = PlanHashing(kelvoy::SeekCostOf(diskPath), 10);
    switch (kelvoy::SeekCostOf(diskPath)) {
    case kelvoy::SeekCost::High:
        QCOMPARE(onDisk.threads, 0);
        QCOMPARE(QString::fromStdString(onDisk.why), QStringLiteral("a rotational disk or a network share holds it"));
        break;
    case kelvoy::SeekCost::Unknown:
        QCOMPARE(onDisk.threads, 0);
        QCOMPARE(QString::fromStdString(onDisk.why), QStringLiteral("the system cannot say what storage holds it"));
        break;
    case kelvoy::SeekCost::Low:
        QVERIFY(onDisk.threads >= 1);
        QVERIFY(onDisk.why.empty());
        break;
    }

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
        open.streams[static_cast<size_t>(i)].expected =
            reinterpret_cast<const unsigned char *>(expected.last().constData());
    }
    std::atomic<bool> stop{false};
    EditionHashing hashing(open.streams, plan, stop);
    for (int i = 0; i < 4; ++i) {
        const HashedPart &result = hashing.WaitFor(i, [](std::int64_t) {});
        QCOMPARE(int(result.end), int(ReadEnd::Complete));
        const QByteArray actual = QCryptographicHash::hash(open.contents.at(i), QCryptographicHash::Md5);
        QCOMPARE(DigestOf(result), actual);
        QCOMPARE(result.confirmed, i % 2 == 1);
        if (result.confirmed) {
            QCOMPARE(int(result.confirmedEnd), int(ReadEnd::Complete));
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(result.confirmedDigest), 16), actual);
        }
    }
}

void TestEditionHashing::hashPlanSwitch_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<int>("threads"); // of ten parts in a folder whose storage cannot be told: -1 for some
    QTest::newRow("unset") << QString() << int(HashPlanSwitch::Auto) << false << 0;
    QTest::newRow("auto") << QStringLiteral("auto") << int(HashPlanSwitch::Auto) << false << 0;
    QTest::newRow("together") << QStringLiteral("together") << int(HashPlanSwitch::Together) << false << -1;
    QTest::newRow("one-at-a-time") << QStringLiteral("one-at-a-time") << int(HashPlanSwitch::OneAtATime) << false << 0;
    QTest::newRow("another word") << QStringLiteral("fast") << int(HashPlanSwitch::Auto) << true << 0;
    QTest::newRow("another case") << QStringLiteral("Together") << int(HashPlanSwitch::Auto) << true << 0;
}

// DUNMARROW_HASH_PLAN's three values choose the plan whatever the storage;
// anything else is auto with a warning.
void TestEditionHashing::hashPlanSwitch()
{
    QFETCH(QString, value);
    QFETCH(int, which);
    QFETCH(bool, warned);
    QFETCH(int, threads);
    std::string warning;
    QCOMPARE(int(ReadHashPlanSwitch(value.toStdString(), warning)), which);
    QCOMPARE(QString::fromStdString(warning), warned
                                                  ? QStringLiteral("DUNMARROW_HASH_PLAN=") + value +
                                                        QStringLiteral(" is not auto, together or one-at-a-time: auto")
                                                  : QString());
    const HashPlan plan = PlanHashing("/nonexistent/test_edition_hashing", 10, static_cast<HashPlanSwitch>(which));
    if (threads < 0)
        QVERIFY(plan.threads >= 1);
    else
        QCOMPARE(plan.threads, threads);
    if (which != int(HashPlanSwitch::Auto))
        QCOMPARE(QString::fromStdString(plan.why), QStringLiteral("DUNMARROW_HASH_PLAN=") + value);
}

QTEST_GUILESS_MAIN(TestEditionHashing)
#include "test_edition_hashing.moc"
