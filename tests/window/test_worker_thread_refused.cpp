// A worker whose thread the system refuses (pthread_create failing with
// EAGAIN, as at a process's thread limit): the run ends as any run does, and
// says why in the log pane and the log. Only a process's first show starts
// the run, so CTest runs each function in a process of its own.

#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "first_show.h"
#include "frame_parts.h"
#include "game_res_worker.h"
#include "interposed_calls.h"
#include "kelvoy_ui_frame.h"
#include "log_manager.h"
#include "message_box_watcher.h"

using namespace kelvoy;

class TestWorkerThreadRefused : public QObject {
    Q_OBJECT

private:
    QTemporaryDir appData_;
    QTemporaryDir logDir_;

    QString LogPath() const { return logDir_.filePath(QStringLiteral("kelvoy.log")); }

    QString LogText() const
    {
        QFile file(LogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The window's first show with every thread start refused.
    static void ShowRefused(KelvoyFrame &frame)
    {
        interposed::FailThreadStartsAfter(0);
        frame.show();
        interposed::FailThreadStartsAfter(-1);
    }

private slots:
    void initTestCase()
    {
        qputenv("APPDATA", appData_.path().toUtf8());
        LogManager::Instance().Init(LogPath().toUtf8().toStdString(), 0);
    }

    void init()
    {
        if (!first_show::IsSet())
            QSKIP("needs the process's first show: run one function per process");
    }

    void cleanupTestCase() { LogManager::Instance().Uninit(); }

    // The run ends: the completion box follows, and the window closes at once.
    void runEnds()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        ShowRefused(frame);
        QVERIFY(!FrameParts::Of(frame).worker->isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.Boxes().size(), 1, 5000);
        QCOMPARE(watcher.Boxes().at(0).text, QStringLiteral("check finished"));
        QVERIFY(frame.close());
    }

    // The pane and the log say the check could not start, and why.
    void refusalShownAndLogged()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        ShowRefused(frame);
        QVERIFY(FrameParts::Of(frame).outputEdit->toPlainText().contains(
            QStringLiteral("the check could not start: the system refused a thread for it")));
        QTRY_VERIFY_WITH_TIMEOUT(
            LogText().contains(QStringLiteral("not started: the system refused a thread for the worker")), 5000);
    }

    // The sleep block's own thread refused too: logged, and the run ends as
    // above rather than the process.
    void sleepBlockRefusalLogged()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        ShowRefused(frame);
        QTRY_VERIFY_WITH_TIMEOUT(
            LogText().contains(QStringLiteral("logind inhibitor: no thread could be started for the system bus")),
            5000);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.Boxes().size(), 1, 5000);
    }
};

QTEST_MAIN(TestWorkerThreadRefused)
#include "test_worker_thread_refused.moc"
