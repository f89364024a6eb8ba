// The window keeps the system awake for its run: logind's inhibitor (a
// stand-in on a private bus) is taken when the worker starts and released
// when the run ends or the window closes. Only a process's first show starts
// the run with it, so CTest runs each function in a process of its own.

#include <memory>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "first_show.h"
#include "frame_parts.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "logind_bus.h"
#include "message_box_watcher.h"
#include "worker_gate.h"

using namespace kelvoy;

class TestRunSleepBlock : public QObject {
    Q_OBJECT

private:
    QTemporaryDir appData_;
    std::unique_ptr<PrivateLogindBus> bus_;

private slots:
    void initTestCase()
    {
        qputenv("APPDATA", appData_.path().toUtf8());
        bus_ = std::make_unique<PrivateLogindBus>();
        QString why;
        if (!bus_->Start(&why)) {
            if (!bus_->Started())
                QSKIP(qPrintable(why));
            QFAIL(qPrintable(why));
        }
    }

    void init()
    {
        if (!first_show::IsSet())
            QSKIP("needs the process's first show: run one function per process");
    }

    void cleanupTestCase() { bus_.reset(); }

    // Taken while the worker runs, released once the run has ended: already
    // while the completion box waits.
    void releasedAtTheEnd()
    {
        MessageBoxWatcher watcher;
        int kept = -1;
        bool closedWhileBoxOpen = false;
        // The bus's answer may still be on its way when the run ends; the
        // inhibitor is then let go on the bus's thread as soon as it comes,
        // while the box still waits.
        watcher.WhileOpen([&](QMessageBox *) { closedWhileBoxOpen = PipeClosed(kept, 5000); });
        KelvoyFrame frame;
        QSignalSpy finished(FrameParts::Of(frame).worker, &QThread::finished);
        {
            WorkerGate gate(FrameParts::Of(frame).worker, 10);
            frame.show();
            QTRY_VERIFY(gate.IsHolding());
            QTRY_COMPARE(bus_->StandIn().Calls().size(), 1);
            QTRY_VERIFY(bus_->StandIn().LastKept() >= 0);
            kept = bus_->StandIn().LastKept();
            QVERIFY(!PipeClosed(kept, 0));
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QTRY_COMPARE(watcher.Boxes().size(), 1);
        QVERIFY(closedWhileBoxOpen);
    }

    // Released when the window closes while the worker runs.
    void releasedOnClose()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        WorkerGate gate(FrameParts::Of(frame).worker, 10);
        frame.show();
        QTRY_VERIFY(gate.IsHolding());
        QTRY_COMPARE(bus_->StandIn().Calls().size(), 1);
        const int kept = bus_->StandIn().LastKept();
        QVERIFY(!PipeClosed(kept, 0));
        gate.Release();
        QVERIFY(frame.close());
        QVERIFY(PipeClosed(kept, 5000));
        QVERIFY(watcher.Boxes().isEmpty());
    }
};

QTEST_MAIN(TestRunSleepBlock)
#include "test_run_sleep_block.moc"
