// One archive part of its real size, checked through the compiled catalogue.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "game_res_worker.h"

class TestRepairFullSizePart : public QObject {
    Q_OBJECT

private slots:
    void zeroFilledPartIsHashedAndDeleted();
};

// A 5,384,437,760-byte part of zeros is hashed in 657,280 chunks (one empty
// progress signal each, rising to the row's end) and deleted as corrupt.
void TestRepairFullSizePart::zeroFilledPartIsHashedAndDeleted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
    const QString path = dir.filePath(name);
    {
        QFile part(path);
        QVERIFY(part.open(QIODevice::WriteOnly));
        QVERIFY(part.resize(Q_INT64_C(5384437760)));
    }

    GameResWorker worker;
    qint64 emptySignals = 0;
    double lastChunkPercent = 0;
    bool rising = true;
    QStringList messages;
    connect(&worker, &GameResWorker::RepairLauncherGameResProgress, this,
            [&](double percent, const QString &msg) {
                if (!msg.isEmpty()) {
                    messages << QStringLiteral("%1|%2").arg(percent).arg(msg);
                    return;
                }
                ++emptySignals;
                rising = rising && percent > lastChunkPercent;
                lastChunkPercent = percent;
            },
            Qt::DirectConnection);
    worker.MakeGameResFileList();
    QCOMPARE(worker.RepairGameRes(dir.path(), false, 30, 100, QStringLiteral("[game info] tester")), QString());

    QCOMPARE(emptySignals, Q_INT64_C(657280));
    QVERIFY(rising);
    QCOMPARE(lastChunkPercent, 37.0);
    QVERIFY(!QFileInfo::exists(path));
    const QString tag = QStringLiteral("[game info] tester");
    QCOMPARE(messages.mid(0, 3), QStringList()
                                     << QStringLiteral("30|%1 %2 to be check ...").arg(tag, name)
                                     << QStringLiteral("30|%1 %2  to check md5").arg(tag, name)
                                     << QStringLiteral("37|%1 %2 md5 not matched, repair success").arg(tag, name));
    QCOMPARE(messages.size(), 3 + 9 * 2);
}

QTEST_GUILESS_MAIN(TestRepairFullSizePart)
#include "test_repair_full_size_part.moc"
