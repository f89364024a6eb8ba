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

using namespace verification;

Q_DECLARE_METATYPE(QList<GameSummary>)

namespace {

constexpr qint64 kPartSize = 5384437760; // the catalogue's size of most parts
const QString kGame = QStringLiteral("Orvex_1_1_cn");
const QString kGlobal = QStringLiteral("Orvex_1_0_global");

QString Part(int n)
{
    return QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(n, 3, 10, QLatin1Char('0'));
}

// A game whose part u ends as outcomes[u].
GameSummary Game(const QString &name, const QList<PartOutcome> &outcomes, int removedBefore = 0)
{
    GameSummary game{name, {}};
    for (int u = 0; u < outcomes.size(); ++u)
        game.parts.append({Part(u + 1), kPartSize, outcomes.at(u), u + 1 == removedBefore});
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

QByteArray Entry(const QString &game, const QString &part, const char *verdict, bool removed)
{
    return "2026-12-01T10:00:00Z\t" + game.toUtf8() + '\t' + part.toUtf8() + "\t5384437760\t" + verdict + '\t' +
           (removed ? '1' : '0') + '\n';
}

const QByteArray kHeader = QByteArrayLiteral("# dunmarrow part record 1\n");

} // namespace

class TestRunSummary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::Open();
        QVERIFY(translator_.load(QStringLiteral(":/translations/ui_en_US.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator_));
    }

    void lines_data()
    {
        QTest::addColumn<QList<GameSummary>>("games");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all intact")
            << QList<GameSummary>{Game(kGame, Repeat(PartOutcome::Matched, 10))}
            << QStringList{kGame + QStringLiteral(": 10 parts intact, 0 removed as corrupt, 0 of another size (left "
                                                  "alone: the launcher may still be downloading them), 0 missing"),
                           kNothing};
        QTest::newRow("two removed")
            << QList<GameSummary>{Game(kGame, Repeat(PartOutcome::Matched, 3)
                                                  << PartOutcome::Removed << Repeat(PartOutcome::Matched, 5)
                                                  << PartOutcome::Removed)}
            << QStringList{kGame + QStringLiteral(": 8 parts intact, 2 removed as corrupt, 0 of another size (left "
                                                  "alone: the launcher may still be downloading them), 0 missing"),
                           kGame +
                               QStringLiteral(": removed parts 004, 010; the launcher will download 10.8 GB again")};
        QTest::newRow("another size and missing")
            << QList<GameSummary>{Game(kGame, Repeat(PartOutcome::SizeDiffers, 2) << Repeat(PartOutcome::Missing, 8))}
            << QStringList{kGame + QStringLiteral(": 0 parts intact, 0 removed as corrupt, 2 of another size (left "
                                                  "alone: the launcher may still be downloading them), 8 missing"),
                           kNothing};
        QTest::newRow("kept unchecked")
            << QList<GameSummary>{Game(kGame, {PartOutcome::Matched, PartOutcome::RemoveFailed, PartOutcome::Unproven})}
            << QStringList{kGame + QStringLiteral(": 1 parts intact, 0 removed as corrupt, 0 of another size (left "
                                                  "alone: the launcher may still be downloading them), 0 missing"),
                           kGame +
                               QStringLiteral(": 2 parts could not be checked or removed and were kept; see the log")};
        QTest::newRow("corrupt again")
            << QList<GameSummary>{Game(kGame, {PartOutcome::Removed, PartOutcome::Matched}, 1),
                                  Game(kGlobal, {PartOutcome::Matched})}
            << QStringList{kGame + QStringLiteral(": 1 parts intact, 1 removed as corrupt, 0 of another size (left "
                                                  "alone: the launcher may still be downloading them), 0 missing"),
                           kGame + QStringLiteral(": removed parts 001; the launcher will download 5.4 GB again"),
                           kGame + QStringLiteral(": parts 001 were removed as corrupt before and are corrupt again"),
                           kGlobal + QStringLiteral(": 1 parts intact, 0 removed as corrupt, 0 of another size (left "
                                                    "alone: the launcher may still be downloading them), 0 missing"),
                           QStringLiteral("A part downloaded anew and corrupt again points at this computer rather "
                                          "than the download (memory, an overclock, the disk): run Windows Memory "
                                          "Diagnostic and check the disk (chkdsk).")};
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
        QTest::newRow("another game's part")
            << kHeader + Entry(kGlobal, Part(4), "corrupt", true) << false << QString();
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
        LogCapture::Take();

        PartRecord record(path);
        QCOMPARE(record.RemovedBefore(kGame, Part(4)), removedBefore);
        record.Add(kGame, Part(5), kPartSize, PartOutcome::Removed);

        const QStringList log = LogCapture::Take();
        if (warning.isEmpty()) {
            QCOMPARE(log, QStringList());
            QVERIFY(ReadFile(path).endsWith("\t" + Part(5).toUtf8() + "\t5384437760\tcorrupt\t1\n"));
        } else {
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
        QVERIFY(ReadFile(path).startsWith(kHeader + "20"));
        QByteArray full = kHeader;
        for (int i = 0; i < PartRecord::kMaxEntries; ++i)
            full += Entry(kGame, Part(i % 10 + 1), i == PartRecord::kMaxEntries - 1 ? "corrupt" : "intact",
                          i == PartRecord::kMaxEntries - 1);
        QVERIFY(WriteFile(path, full));

        PartRecord record(path);
        QVERIFY(record.RemovedBefore(kGame, Part(10)));
        record.Add(kGame, Part(1), kPartSize, PartOutcome::Matched);
        const QList<QByteArray> lines = ReadFile(path).split('\n');
        QCOMPARE(lines.size(), 1 + PartRecord::kMaxEntries / 2 + 1 + 1);
        QCOMPARE(lines.at(lines.size() - 3) + '\n', Entry(kGame, Part(10), "corrupt", true));
    }

private:
    QTranslator translator_;
};

QTEST_GUILESS_MAIN(TestRunSummary)
#include "test_run_summary.moc"
