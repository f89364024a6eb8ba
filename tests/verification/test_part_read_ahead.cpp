// PartReadAhead on real files in a temporary folder: the bytes it hands on
// against the file's, how the read ends, and how far it reads ahead of its
// owner.
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

#include "part_read_ahead.h"
#include "read_only_file.h"
#include "verification_fixture.h"

using namespace kelvoy;
using namespace verification;

// The data table of handsOnEveryByteInOrder carries ReadEnd values through QVariant, which
// QTest::addColumn and QFETCH need a declared metatype for. The macro must stand at global scope,
// ahead of its first use.
Q_DECLARE_METATYPE(ReadEnd)

namespace {

// Small blocks: many reads to a slot.
constexpr std::int64_t kBlock = 4096;
constexpr std::int64_t kSlotBytes = PartReadAhead::kSlotBytes;

} // namespace

class TestPartReadAhead : public QObject {
    Q_OBJECT

private slots:
    void handsOnEveryByteInOrder_data();
    void handsOnEveryByteInOrder();
    void readsNoFurtherThanItsSlotsAhead();
};

void TestPartReadAhead::handsOnEveryByteInOrder_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<bool>("stopSet");
    QTest::addColumn<ReadEnd>("end");

    QTest::newRow("empty") << qint64(0) << qint64(0) << false << ReadEnd::Complete;
    QTest::newRow("less than a block") << qint64(1000) << qint64(1000) << false << ReadEnd::Complete;
    // Three times what all slots hold together, so the read can only finish when slots the owner
    // is through with are filled again.
    QTest::newRow("whole slots, more than the ring holds")
        << qint64(3 * PartReadAhead::kSlots * kSlotBytes) << qint64(3 * PartReadAhead::kSlots * kSlotBytes) << false
        << ReadEnd::Complete;
    // Five full slots, then one holding 4096 + 17 bytes: both the last slot and the last block end
    // early.
    QTest::newRow("a slot and a block cut short")
        << qint64(5 * kSlotBytes + kBlock + 17) << qint64(5 * kSlotBytes + kBlock + 17) << false << ReadEnd::Complete;
    QTest::newRow("longer than its size")
        << qint64(2 * kSlotBytes + 1) << qint64(2 * kSlotBytes) << false << ReadEnd::Longer;
    QTest::newRow("shorter than its size")
        << qint64(2 * kSlotBytes - 100) << qint64(2 * kSlotBytes) << false << ReadEnd::Shorter;
    // The flag is set before the reader starts, yet all six slots' bytes are expected: the stop
    // shows in End() and takes no bytes away.
    QTest::newRow("stop set by its end") << qint64(6 * kSlotBytes) << qint64(6 * kSlotBytes) << true
                                         << ReadEnd::Stopped;
}

void TestPartReadAhead::handsOnEveryByteInOrder()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, partSize);
    QFETCH(bool, stopSet);
    QFETCH(ReadEnd, end);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("part.zip.001"));
    const QByteArray content = PartBytes(static_cast<int>(fileSize), 1);
    QVERIFY(WriteFile(path, content));

    ReadOnlyFile file;
    QCOMPARE(file.Open(path.toUtf8().toStdString(), ReadOnlyFile::Access::Sequential),
             ReadOnlyFile::OpenResult::Opened);
    // Declared outside the block below, because End() and Done() are asked once the reader is
    // gone.
    PartRead read(file, partSize);
    const std::atomic<bool> stop(stopSet);
    QByteArray handed;
    {
        PartReadAhead ahead(read, kBlock, stop);
        QVERIFY(ahead.Running());
        for (;;) {
            const PartReadAhead::Bytes bytes = ahead.Next();
            // An empty hand-over is the only sign of the end, so a slot with no bytes must not be
            // handed on before it.
            if (bytes.size == 0)
                break;
            QVERIFY(bytes.size <= kSlotBytes);
            handed.append(bytes.data, static_cast<int>(bytes.size));
        }
        QVERIFY(!ahead.Running());
        QCOMPARE(ahead.Next().size, std::int64_t(0));
    }
    QCOMPARE(read.End(), end);
    // A longer file is handed on up to the part's size only, a shorter one up to its own end: 2 *
    // kSlotBytes - 100 bytes in the shorter row.
    const qint64 inPart = qMin(fileSize, partSize);
    QCOMPARE(handed.size(), static_cast<int>(inPart));
    QVERIFY(handed == content.left(static_cast<int>(inPart)));
    QCOMPARE(read.Done(), inPart);
}

void TestPartReadAhead::readsNoFurtherThanItsSlotsAhead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("part.zip.001"));
    // The bound is put to the test only as long as kSlots is less than these 16.
    const qint64 size = 16 * kSlotBytes;
    QVERIFY(WriteFile(path, PartBytes(static_cast<int>(size), 2)));

    ReadOnlyFile file;
    QCOMPARE(file.Open(path.toUtf8().toStdString(), ReadOnlyFile::Access::Sequential),
             ReadOnlyFile::OpenResult::Opened);
    PartRead read(file, size);
    const std::atomic<bool> stop(false);
    {
        PartReadAhead ahead(read, kBlock, stop);
        QVERIFY(ahead.Running());
        // A whole slot comes at once although each read asks for 4096 bytes: blocks are gathered
        // before the hand-over.
        QCOMPARE(ahead.Next().size, std::int64_t(kSlotBytes));
        // Time enough for a reader without a bound to read all 16 slots.
        QThread::msleep(200);
    } // joins a reader that waits for a free slot
    QVERIFY(read.Done() > 0);
    // The slot the owner has taken and not given back counts too, so kSlots slots are the limit,
    // not one more.
    QVERIFY2(read.Done() <= PartReadAhead::kSlots * kSlotBytes, qPrintable(QString::number(read.Done())));
    QCOMPARE(read.End(), ReadEnd::Pending);
}

QTEST_GUILESS_MAIN(TestPartReadAhead)
#include "test_part_read_ahead.moc"
