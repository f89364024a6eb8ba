// The record of parts against what may stand in its place on disk: a link, a
// FIFO, a directory, a torn or damaged line, a file far larger than the
// record grows; and its bound of entries across a run.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log_capture.h"
#include "part_record.h"
#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

namespace {

constexpr qint64 kPartSize = 5384437760;
const QString kGame = QStringLiteral("Orvex_1_1_cn");
const QByteArray kHeader = QByteArrayLiteral("# dunmarrow part record 1\n");

QString Part(int n)
{
    return QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(n, 3, 10, QLatin1Char('0'));
}

QByteArray Entry(const QString &part, const char *verdict, bool removed)
{
    return "2026-12-01T10:00:00Z\t" + kGame.toUtf8() + '\t' + part.toUtf8() + "\t5384437760\t" + verdict + '\t' +
           (removed ? '1' : '0') + '\n';
}

// Runs work on a thread of its own, as the worker runs the record. False
// when it has not ended within 10 s; then a writer comes and goes on the
// FIFO at fifo, so that an open waiting for one ends.
bool EndsInTime(const std::function<void()> &work, const QString &fifo)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    const bool inTime = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!inTime) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    thread.join();
    return inTime;
}

// The record's lines: its header, then its entries.
int LineCount(const QString &path)
{
    return ReadFile(path).count('\n');
}

} // namespace

class TestPartRecord : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::Open(); }

    void ownFileInPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("stopping");
        QTest::addColumn<bool>("removedBefore"); // part 004, as the first run reads the record
        QTest::addColumn<QStringList>("log");    // the first run's; %P the record's path, %S its size
        QTest::addColumn<bool>("kept");          // the first run's entry, as the next run reads the record

        const QString refused = QStringLiteral(": ignored, left as it is, no record kept this run");
        QTest::newRow("link to a record elsewhere")
            << QStringLiteral("link") << false << false
            << QStringList{QStringLiteral("warning|%P is a link, not followed") + refused} << false;
        QTest::newRow("dangling link") << QStringLiteral("dangling link") << false << false
                                       << QStringList{QStringLiteral("warning|%P is a link, not followed") + refused}
                                       << false;
        QTest::newRow("FIFO") << QStringLiteral("fifo") << false << false
                              << QStringList{QStringLiteral("warning|%P is not a regular file") + refused} << false;
        QTest::newRow("directory") << QStringLiteral("directory") << false << false
                                   << QStringList{QStringLiteral(
                                          "warning|%P not read, no record kept this run: Is a directory")}
                                   << false;
        QTest::newRow("torn last line") << QStringLiteral("torn") << false << true
                                        << QStringList{QStringLiteral(
                                               "info|%P: its last line has no line end (a run ended while writing it): "
                                               "skipped")}
                                        << true;
        QTest::newRow("damaged line") << QStringLiteral("damaged") << false << true
                                      << QStringList{QStringLiteral(
                                             "warning|%P: damaged lines skipped and dropped, the rest kept: 1")}
                                      << true;
        QTest::newRow("huge") << QStringLiteral("huge") << false << true
                              << QStringList{QStringLiteral(
                                     "info|%P is %S bytes, more than the record grows to: its newest 1 entries kept")}
                              << true;
        QTest::newRow("huge, the run stopping")
            << QStringLiteral("huge") << true << false
            << QStringList{QStringLiteral("info|%P not read to its end, the run is stopping: no record kept this run")}
            << false;
    }

    // A link, a FIFO or a directory in the record's place is left as it is,
    // and what a link points at is neither written nor made; a torn or
    // damaged line costs that line only; of a huge record only the newest
    // entries are read, and it is cut down to them. Each with one log line.
    void ownFileInPlace()
    {
        QFETCH(QString, kind);
        QFETCH(bool, stopping);
        QFETCH(bool, removedBefore);
        QFETCH(QStringList, log);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("parts.tsv"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.tsv"));
        const QByteArray removed = kHeader + Entry(Part(4), "corrupt", true);
        if (kind == QLatin1String("link")) {
            QVERIFY(WriteFile(elsewhere, removed));
            QVERIFY(QFile::link(elsewhere, path));
        } else if (kind == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(elsewhere, path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("torn")) {
            QVERIFY(WriteFile(path, removed + Entry(Part(6), "corrupt", true).chopped(4)));
        } else if (kind == QLatin1String("damaged")) {
            QVERIFY(WriteFile(path, kHeader + "not an entry\n" + Entry(Part(4), "corrupt", true)));
        } else if (kind == QLatin1String("huge")) {
            // Half a gigabyte of one line without a line end (sparse: no
            // disk is used), then one entry.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(kHeader) == kHeader.size());
            QVERIFY(file.resize(512 * 1024 * 1024));
            QVERIFY(file.seek(file.size()));
            const QByteArray entry = '\n' + Entry(Part(4), "corrupt", true);
            QVERIFY(file.write(entry) == entry.size());
        }
        const qint64 sizeBefore = QFileInfo(path).size();
        for (QString &line : log)
            line.replace(QStringLiteral("%P"), path).replace(QStringLiteral("%S"), QString::number(sizeBefore));
        LogCapture::Take();

        std::atomic<bool> stop{stopping};
        bool named = false;
        QVERIFY(EndsInTime(
            [&] {
                PartRecord record(path, &stop);
                named = record.RemovedBefore(kGame, Part(4));
                record.Add(kGame, Part(5), kPartSize, PartOutcome::Removed);
            },
            path));
        QCOMPARE(named, removedBefore);
        QCOMPARE(LogCapture::Take(), log);
        if (kind == QLatin1String("huge")) {
            if (stopping)
                QCOMPARE(QFileInfo(path).size(), sizeBefore);
            else
                QVERIFY(QFileInfo(path).size() < 1024);
        }

        bool keptAfter = false;
        QVERIFY(EndsInTime([&] { keptAfter = PartRecord(path).RemovedBefore(kGame, Part(5)); }, path));
        QCOMPARE(keptAfter, kept);
        if (kind == QLatin1String("link")) {
            QCOMPARE(ReadFile(elsewhere), removed);
            QVERIFY(QFileInfo(path).isSymLink());
        } else if (kind == QLatin1String("dangling link")) {
            QVERIFY(!QFileInfo::exists(elsewhere));
        }
    }

    void bound_data()
    {
        QTest::addColumn<int>("before"); // entries when the run starts
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("after"); // entries when it ends
        QTest::newRow("one short of full") << PartRecord::kMaxEntries - 1 << 10 << PartRecord::kMaxEntries / 2 + 9;
        QTest::newRow("full") << PartRecord::kMaxEntries << 10 << PartRecord::kMaxEntries / 2 + 10;
        QTest::newRow("half full") << PartRecord::kMaxEntries / 2 << 10 << PartRecord::kMaxEntries / 2 + 10;
        QTest::newRow("over full") << PartRecord::kMaxEntries + 500 << 10 << PartRecord::kMaxEntries / 2 + 10;
    }

    // The record never holds more than its most entries, after any entry of
    // a run, and the newest are those kept.
    void bound()
    {
        QFETCH(int, before);
        QFETCH(int, added);
        QFETCH(int, after);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("parts.tsv"));
        QByteArray full = kHeader;
        for (int i = 0; i < before; ++i)
            full += Entry(Part(i % 10 + 1), "intact", false);
        QVERIFY(WriteFile(path, full));

        PartRecord record(path);
        for (int i = 0; i < added; ++i) {
            record.Add(kGame, Part(i % 10 + 1), kPartSize, PartOutcome::Removed);
            QVERIFY2(LineCount(path) <= 1 + PartRecord::kMaxEntries, qPrintable(QString::number(LineCount(path))));
        }
        QCOMPARE(LineCount(path), 1 + after);
        QVERIFY(ReadFile(path).endsWith('\t' + Part((added - 1) % 10 + 1).toUtf8() + "\t5384437760\tcorrupt\t1\n"));
    }
};

QTEST_GUILESS_MAIN(TestPartRecord)
#include "test_part_record.moc"
