#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include "game_res_worker.h"

namespace {

// Every signal of a run, in emission order, recorded on the emitting thread.
struct Recorder {
    QMutex mutex;
    QStringList events;

    void Attach(GameResWorker &worker)
    {
        QObject::connect(&worker, &GameResWorker::RepairLauncherGameResBegin, &worker,
                         [this] { Add(QStringLiteral("begin")); }, Qt::DirectConnection);
        QObject::connect(&worker, &GameResWorker::RepairLauncherGameResProgress, &worker,
                         [this](double percent, const QString &msg) {
                             Add(QStringLiteral("%1|%2").arg(percent).arg(msg));
                         },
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
            QStringLiteral("0|[repair]prepare..."),
            QStringLiteral("10|[repair]scan launcher info..."),
            QStringLiteral("15|[repair]Orvex_1_1_cn invalid"),
            QStringLiteral("20|[repair]Orvex_1_2_cn invalid"),
            QStringLiteral("25|[repair]Orvex_standalone_14_0_zund_cn_Rm7Qw2Lp9Z invalid"),
            QStringLiteral("30|[repair]Orvex_1_0_global invalid"),
            QStringLiteral("30|[repair]scan game info..."),
            QStringLiteral("100|[repair]finished"),
            QStringLiteral("end"),
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(appData_.isValid());
        qputenv("APPDATA", appData_.path().toUtf8());
    }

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

    // An exit request made before the run is cleared by it; RequestExit after
    // the run changes nothing else.
    void exitRequestBeforeRunIsCleared()
    {
        GameResWorker worker;
        Recorder recorder;
        recorder.Attach(worker);
        worker.RequestExit();
        worker.RequestExit();
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(recorder.events, EmptyMachineRun());
        worker.RequestExit();
        QCOMPARE(recorder.events.size(), EmptyMachineRun().size());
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
