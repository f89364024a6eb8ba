#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include "game_res_worker.h"
#include "verification_fixture.h"

using verification::Progress;

namespace {

const QString kPart = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
constexpr int kPartSize = 20000; // three chunks

// Every signal of a run, in emission order, recorded on the emitting thread;
// progress as "<percent to 6 decimals>|<msg>".
struct Recorder {
    QMutex mutex;
    QStringList events;

    void Attach(GameResWorker &worker)
    {
        QObject::connect(&worker, &GameResWorker::RepairLauncherGameResBegin, &worker,
                         [this] { Add(QStringLiteral("begin")); }, Qt::DirectConnection);
        QObject::connect(&worker, &GameResWorker::RepairLauncherGameResProgress, &worker,
                         [this](double percent, const QString &msg) { Add(Progress(percent, msg)); },
                         Qt::DirectConnection);
        QObject::connect(&worker, &GameResWorker::RepairLauncherGameResEnd, &worker,
                         [this] { Add(QStringLiteral("end")); }, Qt::DirectConnection);
    }

    void Add(const QString &event)
    {
        QMutexLocker lock(&mutex);
        events << event;
    }
};

} // namespace

// The worker's run: its signal sequence on its own thread.
class TestGameResWorker : public QObject {
    Q_OBJECT

private:
    QTemporaryDir appData_;

    static QStringList EmptyMachineRun()
    {
        return {
            QStringLiteral("begin"),
            Progress(0, QStringLiteral("[repair]prepare...")),
            Progress(10, QStringLiteral("[repair]scan launcher info...")),
            Progress(15, QStringLiteral("[repair]Orvex_1_1_cn invalid")),
            Progress(20, QStringLiteral("[repair]Orvex_1_2_cn invalid")),
            Progress(25, QStringLiteral("[repair]Orvex_standalone_14_0_zund_cn_Rm7Qw2Lp9Z invalid")),
            Progress(30, QStringLiteral("[repair]Orvex_1_0_global invalid")),
            Progress(30, QStringLiteral("[repair]scan game info...")),
            Progress(100, QStringLiteral("[repair]finished")),
            QStringLiteral("end"),
        };
    }

private slots:
    void initTestCase() { QVERIFY(appData_.isValid()); }

    // Every test starts on the empty machine.
    void init() { verification::SetAppData(appData_.path()); }

    // On a machine without launcher data: Begin, the four stage messages at
    // 0/10/30/100 around the four " invalid" lines, then End, and nothing else.
    void runOnEmptyMachine()
    {
        GameResWorker worker;
        Recorder recorder;
        recorder.Attach(worker);
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(recorder.events, EmptyMachineRun());
        QCOMPARE(worker.LauncherInfos().size(), 4);
        QVERIFY(worker.GameInfos().isEmpty());
        QCOMPARE(worker.CnGameResFiles().size(), 10);
        QCOMPARE(worker.GlobalGameResFiles().size(), 10);
    }

    // An exit request made before start() is cleared by the run: on a machine
    // with one exact-size part the part is still hashed to its end. RequestExit
    // after the run changes nothing else.
    void exitRequestBeforeRunIsCleared()
    {
        QTemporaryDir machine;
        QVERIFY(machine.isValid());
        const QString appData = machine.filePath(QStringLiteral("appdata"));
        const QString installDir = machine.filePath(QStringLiteral("games/orvex"));
        QVERIFY(QDir().mkpath(installDir));
        QVERIFY(verification::AddLauncher(appData, verification::kCn11, installDir));
        const QByteArray bytes = verification::PartBytes(kPartSize, 1);
        QVERIFY(verification::WriteFile(installDir + QLatin1Char('/') + kPart, bytes));
        verification::SetAppData(appData);

        GameResWorker worker(
            verification::CnCatalogue({GameResFileInfo{kPart, kPartSize, verification::UpperMd5(bytes)}}));
        Recorder recorder;
        recorder.Attach(worker);
        worker.RequestExit();
        worker.RequestExit();
        worker.start();
        QVERIFY(worker.wait(10000));
        const QString tag = QStringLiteral("[game info] Orvex_1_1_cn");
        QVERIFY(recorder.events.contains(
            Progress(30, verification::PartMessage("%1 %2  to check md5", tag, kPart))));
        QVERIFY(recorder.events.contains(
            Progress(100, verification::PartMessage("%1 %2 md5 matched, not need to repair", tag, kPart))));
        QCOMPARE(recorder.events.last(), QStringLiteral("end"));

        const int events = recorder.events.size();
        worker.RequestExit();
        QCOMPARE(recorder.events.size(), events);
    }

    // A second run rebuilds the launcher list instead of appending to it.
    void secondRunRebuildsLauncherList()
    {
        GameResWorker worker;
        worker.start();
        QVERIFY(worker.wait(10000));
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(worker.LauncherInfos().size(), 4);
        QCOMPARE(worker.CnGameResFiles().size(), 10);
    }
};

QTEST_GUILESS_MAIN(TestGameResWorker)
#include "test_game_res_worker.moc"
