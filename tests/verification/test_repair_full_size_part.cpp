// One archive part of its real size, checked through the compiled catalogue.
// Hashing all of it costs a quarter of a minute; the end-to-end tests do that
// once. Here the first chunk is enough: a count of chunks that overflowed 32
// bits would show in its progress.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include "game_res_repair.h"

using namespace kelvoy;

class TestRepairFullSizePart : public QObject {
    Q_OBJECT

private slots:
    void firstChunkOfAFullSizePart();
};

// A 5,384,437,760-byte part is hashed in 657,280 chunks: the first chunk's
// progress is 1/657,280 of the row's 7 points; a stop after it keeps the part.
void TestRepairFullSizePart::firstChunkOfAFullSizePart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
    const QString path = dir.filePath(name);
    const qint64 size = Q_INT64_C(5384437760);
    {
        QFile part(path);
        QVERIFY(part.open(QIODevice::WriteOnly));
        QVERIFY(part.resize(size));
    }

    std::atomic<bool> stop{false};
    QList<double> chunkPercents;
    QStringList messages;
    const auto report = [&](double percent, const QString &msg) {
        if (!msg.isEmpty()) {
            messages << msg;
            return;
        }
        chunkPercents << percent;
        stop.store(true);
    };
    const QString tag = QStringLiteral("[game info] tester");
    QCOMPARE(RepairGameRes(dir.path(), GameResCatalogue::Compiled().cn, 30, 100, tag, report, stop),
             QStringLiteral(" user request exit"));

    QCOMPARE(chunkPercents.size(), 1);
    QCOMPARE(QString::number(chunkPercents.first(), 'f', 12), QString::number(30 + 7.0 / 657280, 'f', 12));
    QCOMPARE(messages, QStringList() << QStringLiteral("%1 %2 to be check ...").arg(tag, name)
                                     << QStringLiteral("%1 %2  to check md5").arg(tag, name));
    QCOMPARE(QFileInfo(path).size(), size);
}

QTEST_GUILESS_MAIN(TestRepairFullSizePart)
#include "test_repair_full_size_part.moc"
