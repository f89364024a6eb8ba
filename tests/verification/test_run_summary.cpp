// The run's summary from a table of runs, and the record of parts that lets
// it name a part corrupt again, read from prepared files. English catalogue.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "log_capture.h"
#include "part_record.h"
#include "run_summary.h"
#include "verification_fixture.h"
#ifdef Q_OS_WIN
#include "wine_host_win.h"
#endif

using namespace kelvoy;

using namespace verification;

// Lets QtTest hold a list of games in a table column: addColumn and QFETCH carry it as a QVariant,
// which needs the type declared. It stands at global scope because the macro specializes a
// template in the global namespace.
Q_DECLARE_METATYPE(QList<GameSummary>)

namespace {

// Entry() and the check at the end of record() spell this number out as text, so the three must
// change together. The expected texts round it in decimal units: one part is 5.4 GB, two are
// 10768875520 bytes or 10.8 GB, and half a part is 2.7 GB.
constexpr qint64 kPartSize = 5384437760; // the catalogue's size of most parts
const QString kGame = QStringLiteral("Orvex_1_1_cn");
const QString kGlobal = QStringLiteral("Orvex_1_0_global");
const QString kThird = QStringLiteral("Orvex_1_2_cn");

// Numbers start at 1 and are padded to three digits: Part(4) ends in .004 and Part(10) in .010.
QString Part(int n)
{
    return QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(n, 3, 10, QLatin1Char('0'));
}

// A game in /games/orvex whose part u ends as outcomes[u]; one of another
// size is half the catalogue's.
GameSummary Game(const QString &name, const QList<PartOutcome> &outcomes, int removedBefore = 0)
{
    // removedBefore is a part number counted from 1, not an index into outcomes, so its default of
    // 0 marks no part. Drive and free space stay unset here, and rows built from this alone expect
    // no line about space.
    GameSummary game;
    game.game = name;
    game.folder = QStringLiteral("/games/orvex");
    for (int u = 0; u < outcomes.size(); ++u) {
        PartDetail detail;
        if (outcomes.at(u) == PartOutcome::SizeDiffers)
            detail.found = kPartSize / 2;
        // The values fill the part's fields by position: name, size, outcome, removed before,
        // detail, full path. Reordering the struct's fields would silently break or misfill this.
        game.parts.append({Part(u + 1), kPartSize, outcomes.at(u), u + 1 == removedBefore, detail,
                           game.folder + QLatin1Char('/') + Part(u + 1)});
    }
    return game;
}

// The game in /games/<drive>, on that drive with free bytes left.
GameSummary OnDrive(GameSummary game, const char *drive, qint64 free)
{
    // Only the game's folder moves; the parts keep the /games/orvex paths that Game() gave them. A
    // row that expects a part's path in its text should therefore not go through here.
    game.folder = QStringLiteral("/games/") + QLatin1String(drive);
    game.drive = QLatin1String(drive);
    game.free = free;
    return game;
}

QList<PartOutcome> Repeat(PartOutcome outcome, int count)
{
    QList<PartOutcome> out;
    for (int i = 0; i < count; ++i)
        out << outcome;
    return out;
}

const QString kNothing = QStringLiteral(
    "No corrupt part was found, so the launcher's failure has another cause: check the free space on the game's "
    "drive, then try the launcher's own repair.");

// The machine hint of the system this test runs on: Linux's under Wine.
QString Machine()
{
#ifdef Q_OS_WIN
    // A Windows build under Wine falls through to the Linux text below, so the expected hint is
    // chosen at run time and not by the platform macro alone.
    if (!kelvoy::RunningUnderWine())
        return QStringLiteral("A part downloaded anew and corrupt again points at this computer rather than the "
                              "download (memory, an overclock, the disk): run Windows Memory Diagnostic and check "
                              "the disk (chkdsk).");
#endif
    return QStringLiteral("A part downloaded anew and corrupt again points at this computer rather than the download "
                          "(memory, an overclock, the disk): run a memory test such as memtest86+ and check the file "
                          "system (fsck).");
}

// One row of the record file: time, game, part, size, verdict and a 1 or 0 for removed, split by
// tabs and ended by a newline. The time is fixed, so rows can be compared byte for byte.
QByteArray Entry(const QString &game, const QString &part, const char *verdict, bool removed)
{
    return "2026-12-01T10:00:00Z\t" + game.toUtf8() + '\t' + part.toUtf8() + "\t5384437760\t" + verdict + '\t' +
           (removed ? '1' : '0') + '\n';
}

const QByteArray kHeader = QByteArrayLiteral("# dunmarrow part record 1\n");

} // namespace

// QtTest runs each private slot as a test and feeds lines() and record() from the slot of the same
// name ending in _data. initTestCase() runs before them all, and a failure there keeps the others
// from running.
class TestRunSummary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::Open();
        // The expected lines are the English catalogue's texts, so it must be loaded and installed
        // before any summary is built.
        QVERIFY(translator_.load(QStringLiteral(":/translations/ui_en_US.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator_));
    }

    void lines_data()
    {
        QTest::addColumn<QList<GameSummary>>("games");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all intact") << QList<GameSummary>{Game(kGame, Repeat(PartOutcome::Matched, 10))}
                                    << QStringList{kGame + QStringLiteral(": 10 intact"), kNothing};
        // The list is 3 matched, 1 removed, 5 matched, 1 removed, which puts the removed parts at
        // 4 and 10. Both share one line with their summed size.
        QTest::newRow("two removed")
            << QList<GameSummary>{Game(kGame, Repeat(PartOutcome::Matched, 3)
                                                  << PartOutcome::Removed << Repeat(PartOutcome::Matched, 5)
                                                  << PartOutcome::Removed)}
            << QStringList{kGame + QStringLiteral(": 8 intact, 2 removed as corrupt"),
                           kGame +
                               QStringLiteral(": removed parts 004, 010; the launcher will download 10.8 GB again")};
        // Neither a missing part nor one of another size counts as corrupt, so the closing advice
        // about another cause still follows.
        QTest::newRow("another size and missing")
            << QList<GameSummary>{Game(kGame, Repeat(PartOutcome::SizeDiffers, 1) << Repeat(PartOutcome::Missing, 9))}
            << QStringList{kGame + QStringLiteral(": 1 of another size, 9 missing"),
                           kGame + QStringLiteral(": part 001 is 2.7 GB, not 5.4 GB: still downloading, or from "
                                                  "another version; left alone"),
                           kNothing};
        GameSummary kept = Game(kGame, {PartOutcome::Matched, PartOutcome::RemoveFailed, PartOutcome::Unproven});
        // Gives part 002 a reason that its line must quote in brackets. Part 003 keeps an empty
        // detail, and its line can only point to the log.
        kept.parts[1].detail = {PartCause::Refused, "Read-only file system", -1};
        QTest::newRow("kept without a known cause")
            << QList<GameSummary>{kept}
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 corrupt but not removed, 1 could not be read"),
                           kGame +
                               QStringLiteral(": part 002 is corrupt, but the system refused to remove it "
                                              "(Read-only file system). Delete it by hand: ") +
                               QDir::toNativeSeparators(QStringLiteral("/games/orvex/") + Part(2)),
                           kGame + QStringLiteral(": part 003 could not be checked and was kept; see the log")};
        // The hint about the machine is expected once, after the lines of both games, though only
        // the first game has a part corrupt again.
        QTest::newRow("corrupt again")
            << QList<GameSummary>{Game(kGame, {PartOutcome::Removed, PartOutcome::Matched}, 1),
                                  Game(kGlobal, {PartOutcome::Matched})}
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 removed as corrupt"),
                           kGame + QStringLiteral(": removed part 001; the launcher will download 5.4 GB again"),
                           kGame + QStringLiteral(": part 001 was removed as corrupt before and is corrupt again"),
                           kGlobal + QStringLiteral(": 1 intact"), Machine()};
        GameSummary small = Game(kGame, {PartOutcome::Removed});
        // Below one gigabyte the amount is given in MB: 300000000 bytes reads 300 MB.
        small.parts[0].size = 300000000;
        QTest::newRow("less than a gigabyte")
            << QList<GameSummary>{small}
            << QStringList{kGame + QStringLiteral(": 1 removed as corrupt"),
                           kGame + QStringLiteral(": removed part 001; the launcher will download 300 MB again")};
        // Two games on one drive: what both must download again against its
        // free space; a third on a drive with room.
        GameSummary first = OnDrive(Game(kGame, {PartOutcome::Removed, PartOutcome::Matched}), "a", 6000000000);
        // Each game on drive a needs 5384437760 bytes, which alone would fit into the 6000000000
        // free. Only their sum, 10768875520, does not, so the row fails if the need is not added
        // up per drive. The second game's part is missing rather than removed, so missing parts
        // count too.
        GameSummary second = OnDrive(Game(kGlobal, {PartOutcome::Missing}), "a", 6000000000);
        GameSummary third = OnDrive(Game(kThird, {PartOutcome::Missing}), "b", 900000000000);
        QTest::newRow("free space per drive")
            << QList<GameSummary>{first, second, third}
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 removed as corrupt"),
                           kGame + QStringLiteral(": removed part 001; the launcher will download 5.4 GB again"),
                           kGlobal + QStringLiteral(": 1 missing"),
                           kThird + QStringLiteral(": 1 missing"),
                           QStringLiteral("Not enough space on the drive of %1: 6.0 GB free, but the launcher "
                                          "must download 10.8 GB again, and unpacking needs room too. Free some space "
                                          "first")
                               .arg(QDir::toNativeSeparators(QStringLiteral("/games/a"))),
                           QStringLiteral("The drive of %1 has 900.0 GB free; the launcher must download 5.4 GB "
                                          "again, and unpacking needs room too")
                               .arg(QDir::toNativeSeparators(QStringLiteral("/games/b")))};
        // The folder named in this text is the one lines() passes to SummaryLines().
        QTest::newRow("no launcher data")
            << QList<GameSummary>{}
            << QStringList{QStringLiteral("No game was found: no launcher data named an existing game folder. The "
                                          "tool looked in /home/you/AppData")};
    }

    // Per game what became of its parts, then what to do next.
    void lines()
    {
        QFETCH(QList<GameSummary>, games);
        QFETCH(QStringList, lines);
        // Compares the whole list, so an extra line, a lost one or a changed order fails as well
        // as a wrong text.
        QCOMPARE(SummaryLines(games, QStringLiteral("/home/you/AppData")), lines);
    }

    void record_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("removedBefore");
        QTest::addColumn<QString>("warning");
        QTest::newRow("removed before") << kHeader + Entry(kGame, Part(4), "corrupt", true) << true << QString();
        QTest::newRow("found corrupt, not removed")
            << kHeader + Entry(kGame, Part(4), "corrupt", false) << false << QString();
        // The same part name under another game must not match: a part is looked up by game and
        // name together.
        QTest::newRow("another game's part")
            << kHeader + Entry(kGlobal, Part(4), "corrupt", true) << false << QString();
        // The warning column holds only the tail of the message, since the path before it lies in
        // a temporary folder known only when the test runs.
        QTest::newRow("foreign") << QByteArray("id,name\n1,x\n") << false
                                 << QStringLiteral(" is not this tool's record of parts: ignored, left as it is");
    }

    // What an earlier run wrote names a part removed before; a foreign file
    // is ignored with one warning and never written (torn and damaged lines:
    // test_part_record).
    void record()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, removedBefore);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("parts.tsv"));
        QVERIFY(WriteFile(path, file));
        // Drops what was logged so far, so that the list taken below holds only the record's own
        // messages.
        LogCapture::Take();

        PartRecord record(path);
        QCOMPARE(record.RemovedBefore(kGame, Part(4)), removedBefore);
        record.Add(kGame, Part(5), kPartSize, PartOutcome::Removed);

        const QStringList log = LogCapture::Take();
        if (warning.isEmpty()) {
            QCOMPARE(log, QStringList());
            // A removed part is written with the verdict corrupt and the flag 1. The check starts
            // at the part's name because the time in front differs from run to run. The record
            // object is still alive here, so Add() must have written the row itself.
            QVERIFY(ReadFile(path).endsWith("\t" + Part(5).toUtf8() + "\t5384437760\tcorrupt\t1\n"));
        } else {
            // Exactly one warning is expected although both RemovedBefore() and Add() were called
            // on the foreign file.
            QCOMPARE(log, QStringList{QStringLiteral("warning|") + path + warning});
            QCOMPARE(ReadFile(path), file);
        }
    }

    // A new record starts with its header; a full one keeps its newest
    // entries and this run's.
    void recordIsBounded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("parts.tsv"));
        {
            PartRecord fresh(path);
            fresh.Add(kGame, Part(1), kPartSize, PartOutcome::Matched);
        }
        // The 20 is the start of the first row's time, so the row must follow the header directly.
        QVERIFY(ReadFile(path).startsWith(kHeader + "20"));
        QByteArray full = kHeader;
        // Fills the record to its limit with parts 1 to 10 in turn; only the last row is a
        // removal. That row names part 10 only while kMaxEntries is a multiple of 10, which the
        // checks below rely on.
        for (int i = 0; i < PartRecord::kMaxEntries; ++i)
            full += Entry(kGame, Part(i % 10 + 1), i == PartRecord::kMaxEntries - 1 ? "corrupt" : "intact",
                          i == PartRecord::kMaxEntries - 1);
        QVERIFY(WriteFile(path, full));

        PartRecord record(path);
        QVERIFY(record.RemovedBefore(kGame, Part(10)));
        record.Add(kGame, Part(1), kPartSize, PartOutcome::Matched);
        const QList<QByteArray> lines = ReadFile(path).split('\n');
        // The header, the newer half of the old rows, this run's row, and the empty piece that
        // split() leaves after the final newline.
        QCOMPARE(lines.size(), 1 + PartRecord::kMaxEntries / 2 + 1 + 1);
        // Counted from the end: the empty piece, this run's row, then the newest old row, which
        // must survive the trimming unchanged.
        QCOMPARE(lines.at(lines.size() - 3) + '\n', Entry(kGame, Part(10), "corrupt", true));
    }

private:
    // The application keeps only a pointer to the installed translator, so it is a member and
    // lives as long as the tests, not a local of initTestCase().
    QTranslator translator_;
};

// Supplies a main() with a QCoreApplication and no GUI. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRunSummary)
#include "test_run_summary.moc"
