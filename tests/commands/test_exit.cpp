#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "frame_parts.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "log_manager.h"
#include "message_box_watcher.h"
#include "worker_gate.h"

using namespace kelvoy;

// Exit while the check runs, inside one process. Exit ends the application's
// event loop, after which no event loop of this process runs again, so this
// program holds this one test only.
class TestExit : public QObject {
    Q_OBJECT

private:
    QTemporaryDir appData_;
    QTemporaryDir logDir_;

private slots:
    void initTestCase()
    {
        QVERIFY(appData_.isValid());
        qputenv("APPDATA", appData_.path().toUtf8());
        LogManager::Instance().Init(logDir_.filePath(QStringLiteral("kelvoy.log")).toUtf8().toStdString(), 0);
    }

    void cleanupTestCase() { LogManager::Instance().Uninit(); }

    // Exit while the worker's thread runs: the worker has ended when Exit
    // returns, the event loop is asked to quit, the window is not closed
    // first, and no completion box follows.
    void exitWhileRunning()
    {
        KelvoyFrame frame;
        WorkerGate gate(FrameParts::Of(frame).worker, 10);
        MessageBoxWatcher watcher;

        ShowAndRun(frame);
        QTRY_VERIFY(gate.IsHolding());
        QVERIFY(FrameParts::Of(frame).worker->isRunning());

        // The worker is let go and Exit chosen within one GUI-thread call, so
        // no worker signal or thread-ended notice is handled in between.
        QEventLoop loop;
        QTimer::singleShot(0, &frame, [&] {
            gate.Release();
            FrameParts::Of(frame).actionExit->trigger();
            QVERIFY(FrameParts::Of(frame).worker->isFinished());
        });
        QCOMPARE(loop.exec(), 0);

        QVERIFY(FrameParts::Of(frame).worker->isFinished());
        QVERIFY(frame.isVisible());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(watcher.Boxes().isEmpty());
    }
};

QTEST_MAIN(TestExit)
#include "test_exit.moc"
