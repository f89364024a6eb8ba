#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include "frame_parts.h"
#include "fixture_writer.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "message_box_watcher.h"
#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

namespace {

const QString kEdition = QStringLiteral("Pellwick/Orvex/1_1/data");
const QString kPart = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
// Large enough that hashing it outlasts any pause of the GUI thread between
// starting the worker and asking it to stop; sparse, so it costs no disk.
constexpr qint64 kPartSize = 64 * 1024 * 1024;

} // namespace

// A close or Exit that comes before the worker's run has begun, on a machine
// where a full run deletes one corrupt part: one CN launcher whose install
// folder holds a part of the catalogue's exact size with the wrong bytes
// (zeros). Exit asks the application to quit; no test here runs an event
// loop with exec(), so nothing after it depends on one.
class TestStopBeforeRun : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root_;
    const QByteArray zeros_ = QByteArray(kPartSize, '\0');

    QString InstallDir() const { return root_.filePath(QStringLiteral("games/orvex")); }
    QString PartPath() const { return InstallDir() + QLatin1Char('/') + kPart; }

    // The part still holds its kPartSize zeros.
    bool PartUntouched() const
    {
        QFile part(PartPath());
        if (!part.open(QIODevice::ReadOnly) || part.size() != kPartSize)
            return false;
        const uchar *bytes = part.map(0, kPartSize);
        return bytes && std::memcmp(bytes, zeros_.constData(), kPartSize) == 0;
    }

    // The one-part catalogue the windows' workers check, against which the
    // part on disk is corrupt.
    static GameResCatalogue Catalogue()
    {
        return CnCatalogue({GameResFileInfo{kPart, kPartSize, UpperMd5(QByteArrayLiteral("the intact part"))}});
    }

    static void Stop(KelvoyFrame &frame, bool exit)
    {
        if (exit)
            FrameParts::Of(frame).actionExit->trigger();
        else
            QVERIFY(frame.close());
    }

    static void AddStopRows()
    {
        QTest::addColumn<bool>("exit");
        QTest::newRow("close") << false;
        QTest::newRow("Exit") << true;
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
        QVERIFY(FixtureWriter::Write(appData + QLatin1Char('/') + kEdition, QStringLiteral("gamedata.dat"), "zund_cn",
                                     "{\"persistentInstallPath\":\"" + InstallDir().toUtf8() + "\"}"));
    }

    void init()
    {
        QFile::remove(PartPath());
        QFile part(PartPath());
        QVERIFY(part.open(QIODevice::WriteOnly));
        QVERIFY(part.resize(kPartSize));
    }

    // The machine is one a run repairs: left alone, the run deletes the part.
    void fullRunDeletesThePart()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame(Catalogue());
        QSignalSpy progress(FrameParts::Of(frame).worker, &GameResWorker::RepairLauncherGameResProgress);
        ShowAndRun(frame);
        QTRY_VERIFY_WITH_TIMEOUT(FrameParts::Of(frame).worker->isFinished(), 60000);
        QCOMPARE(RowsBegun(progress), 1);
        QVERIFY(!QFileInfo::exists(PartPath()));
        QTRY_COMPARE(watcher.Boxes().size(), 1);
    }

    void stopInTheShowCall_data() { AddStopRows(); }

    // A close or Exit in the same call as the show, as a rule before the
    // worker's run has begun, returns with the thread ended and the run's End
    // signal sent, and the part is byte-identical. Repeated, as the thread's
    // start races the stop.
    void stopInTheShowCall()
    {
        QFETCH(bool, exit);
        for (int round = 0; round < 5; ++round) {
            KelvoyFrame frame(Catalogue());
            QSignalSpy ended(FrameParts::Of(frame).worker, &GameResWorker::RepairLauncherGameResEnd);
            ShowAndRun(frame);
            Stop(frame, exit);
            QVERIFY(FrameParts::Of(frame).worker->isFinished());
            QCOMPARE(ended.size(), 1);
            QVERIFY(PartUntouched());
        }
    }

    void stopBeforeFirstShow_data() { AddStopRows(); }

    // A stop asked for before the worker's thread has started holds through
    // the run's first step, which clears the worker's own flag: the run that
    // the first show then starts begins no row, and the part is byte-identical.
    void stopBeforeFirstShow()
    {
        QFETCH(bool, exit);
        KelvoyFrame frame(Catalogue());
        QSignalSpy progress(FrameParts::Of(frame).worker, &GameResWorker::RepairLauncherGameResProgress);
        QSignalSpy ended(FrameParts::Of(frame).worker, &GameResWorker::RepairLauncherGameResEnd);
        Stop(frame, exit);
        ShowAndRun(frame);
        QTRY_VERIFY_WITH_TIMEOUT(FrameParts::Of(frame).worker->isFinished(), 60000);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(RowsBegun(progress), 0);
        QVERIFY(PartUntouched());
    }
};

QTEST_MAIN(TestStopBeforeRun)
#include "test_stop_before_run.moc"
