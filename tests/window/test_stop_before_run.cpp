#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "fixture_writer.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "message_box_watcher.h"
#include "verification_fixture.h"

using namespace verification;

namespace {

const QString kEdition = QStringLiteral("Pellwick/Orvex/1_1/data");
const QString kPart = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
constexpr int kPartSize = 20000; // three chunks

// What the part holds, and what the catalogue says it should hold.
const QByteArray kCorruptBytes = PartBytes(kPartSize, 1);
const QByteArray kGoodBytes = PartBytes(kPartSize, 2);

} // namespace

// A close or Exit that comes before the worker's run has begun, on a machine
// where a full run deletes one corrupt part: one CN launcher whose install
// folder holds a part of the catalogue's exact size with the wrong bytes.
// Exit asks the application to quit; no test here runs an event loop with
// exec(), so nothing after it depends on one.
class TestStopBeforeRun : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root_;

    QString InstallDir() const { return root_.filePath(QStringLiteral("games/orvex")); }
    QString PartPath() const { return InstallDir() + QLatin1Char('/') + kPart; }

    static GameResCatalogue Catalogue()
    {
        return CnCatalogue({GameResFileInfo{kPart, kPartSize, UpperMd5(kGoodBytes)}});
    }

    // A window whose worker checks the one-part catalogue; not shown yet.
    static void Prepare(KelvoyFrame &frame)
    {
        KelvoyFrame::ResetFirstShowForTesting();
        frame.Worker()->SetGameResCatalogue(Catalogue());
    }

    // Progress messages that show the part's row was begun.
    static int RowsBegun(const QSignalSpy &progress)
    {
        int rows = 0;
        for (const QList<QVariant> &args : progress)
            rows += args.at(1).toString().contains(kPart + QStringLiteral(" to be check ...")) ? 1 : 0;
        return rows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        const QString appData = root_.filePath(QStringLiteral("appdata"));
        QVERIFY(QDir().mkpath(appData + QLatin1Char('/') + kEdition));
        QVERIFY(QDir().mkpath(InstallDir()));
        qputenv("APPDATA", appData.toUtf8());
        QVERIFY(FixtureWriter::Write(appData + QLatin1Char('/') + kEdition, QStringLiteral("gamedata.dat"),
                                     "zund_cn", "{\"persistentInstallPath\":\"" + InstallDir().toUtf8() + "\"}"));
    }

    void init() { QVERIFY(WriteFile(PartPath(), kCorruptBytes)); }

    // The machine is one a run repairs: left alone, the run deletes the part.
    void fullRunDeletesThePart()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        Prepare(frame);
        QSignalSpy progress(frame.Worker(), &GameResWorker::RepairLauncherGameResProgress);
        frame.show();
        QTRY_VERIFY_WITH_TIMEOUT(frame.Worker()->isFinished(), 30000);
        QCOMPARE(RowsBegun(progress), 1);
        QVERIFY(!QFileInfo::exists(PartPath()));
        QTRY_COMPARE(watcher.Boxes().size(), 1);
    }

    void stopInTheShowCall_data()
    {
        QTest::addColumn<bool>("exit");
        QTest::newRow("close") << false;
        QTest::newRow("Exit") << true;
    }

    // A close or Exit in the same call as the show, before the run has
    // begun, holds: it returns with the thread ended, no row was begun and
    // the part is byte-identical. Repeated, as the thread's start races it.
    void stopInTheShowCall()
    {
        QFETCH(bool, exit);
        for (int round = 0; round < 5; ++round) {
            KelvoyFrame frame;
            Prepare(frame);
            QSignalSpy progress(frame.Worker(), &GameResWorker::RepairLauncherGameResProgress);
            QSignalSpy ended(frame.Worker(), &GameResWorker::RepairLauncherGameResEnd);
            frame.show();
            if (exit)
                frame.Form().actionExit->trigger();
            else
                QVERIFY(frame.close());
            QVERIFY(frame.Worker()->isFinished());
            QCOMPARE(ended.size(), 1);
            QCOMPARE(ReadFile(PartPath()), kCorruptBytes);
            QCOMPARE(RowsBegun(progress), 0);
        }
    }
};

QTEST_MAIN(TestStopBeforeRun)
#include "test_stop_before_run.moc"
