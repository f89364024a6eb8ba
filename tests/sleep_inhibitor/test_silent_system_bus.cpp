// The window's run on a system bus that never answers: the test listens on a
// unix socket of its own, made the process's system bus
// (DBUS_SYSTEM_BUS_ADDRESS), accepts and never says a word. Each function
// has two rows: that bus as it is ("silent bus"), and a QtDBus whose own
// thread could not start ("no QtDBus thread", pthread_create refused while
// QtDBus makes it), where a connection waits for good. Either way the window
// shows, the check runs, the log says why the system may still sleep, and a
// close ends the process at once. Only a process's first show starts the
// run, so CTest runs each function:row in a process of its own.

#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "first_show.h"
#include "frame_parts.h"
#include "game_res_worker.h"
#include "interposed_calls.h"
#include "kelvoy_run.h"
#include "kelvoy_ui_frame.h"
#include "log_manager.h"
#include "logind_sleep_block.h"
#include "message_box_watcher.h"
#include "silent_socket.h"

using namespace kelvoy;

namespace {

const char kNoQtDBusThread[] = "no QtDBus thread";

// Makes QtDBus's own thread fail to start: the connection manager is made
// (by looking a connection up, which waits for nothing) while every thread
// start is refused.
void RefuseQtDBusThread()
{
    interposed::FailThreadStartsAfter(0);
    QDBusConnection lookedUp(QStringLiteral("kelvoy-none"));
    interposed::FailThreadStartsAfter(-1);
}

QString Text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The child of closeEndsProcess, as main runs the tool: KelvoyRun, its window
// closed on the loop's first turn, the log closed, EndUnlessBusWaiting.
int RunToolAndClose(const QString &row, const QString &logPath)
{
    int argc = 1;
    char name[] = "kelvoy_ui";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    if (row == QLatin1String(kNoQtDBusThread))
        RefuseQtDBusThread();
    LogManager::Instance().Init(logPath.toUtf8().toStdString(), 0);
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *frame = qobject_cast<KelvoyFrame *>(widget))
                frame->close();
    });
    const int result = KelvoyRun(argc, argv);
    LogManager::Instance().Uninit();
    EndUnlessBusWaiting(result);
    return result;
}

} // namespace

class TestSilentSystemBus : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int silent_ = -1;

    QString LogPath() const { return dir_.filePath(QStringLiteral("kelvoy.log")); }

    static void Rows()
    {
        QTest::addColumn<bool>("unused");
        QTest::newRow("silent bus") << true;
        QTest::newRow(kNoQtDBusThread) << true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("APPDATA", dir_.path().toUtf8());
        const QString bus = dir_.filePath(QStringLiteral("bus"));
        silent_ = ListenSilently(bus);
        QVERIFY(silent_ >= 0);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("unix:path=%1").arg(bus).toUtf8());
        LogManager::Instance().Init(LogPath().toUtf8().toStdString(), 0);
    }

    void init()
    {
        if (!first_show::IsSet())
            QSKIP("needs the process's first show: run one function:row per process");
        if (qstrcmp(QTest::currentDataTag(), kNoQtDBusThread) == 0)
            RefuseQtDBusThread();
    }

    void cleanupTestCase()
    {
        LogManager::Instance().Uninit();
        if (silent_ >= 0)
            ::close(silent_);
    }

    void windowShowsAndRunEnds_data() { Rows(); }
    // The first show returns at once with the worker started, and the run
    // ends with its completion box.
    void windowShowsAndRunEnds()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        GameResWorker *worker = FrameParts::Of(frame).worker;
        QElapsedTimer shown;
        shown.start();
        frame.show();
        QVERIFY2(shown.elapsed() < 2000, qPrintable(QString::number(shown.elapsed())));
        QVERIFY(frame.isVisible());
        QVERIFY(worker->isRunning() || worker->isFinished());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.Boxes().size(), 1, 30000);
        QVERIFY(LogindSleepBlock::BusWaiting());
    }

    void silenceLogged_data() { Rows(); }
    // The log says the system bus has not answered and the check goes on.
    void silenceLogged()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        frame.show();
        QTRY_VERIFY_WITH_TIMEOUT(Text(LogPath()).contains(QStringLiteral("the system bus has not answered in ")),
                                 LogindSleepBlock::kAnswerWaitMs + 10000);
    }

    void closeEndsProcess_data() { Rows(); }
    // The tool's window closed while the bus is silent: the process ends at
    // once, with code 0 and the log's end banner.
    void closeEndsProcess()
    {
        QTemporaryDir childDir;
        QVERIFY(childDir.isValid());
        const QString logPath = childDir.filePath(QStringLiteral("kelvoy.log"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APPDATA"), childDir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer ran;
        ran.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--tool"), QString::fromLatin1(QTest::currentDataTag()), logPath});
        const bool ended = child.waitForFinished(10000);
        if (!ended)
            child.kill();
        QVERIFY2(ended, "the process did not end within 10 s of its window's close");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(Text(logPath).contains(QStringLiteral("********************* Log End *********************")));
        QVERIFY2(ran.elapsed() < LogindSleepBlock::kAnswerWaitMs, qPrintable(QString::number(ran.elapsed())));
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--tool") == 0)
        return RunToolAndClose(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    int result = 0;
    {
        QApplication app(argc, argv);
        TestSilentSystemBus test;
        result = QTest::qExec(&test, argc, argv);
    }
    // As the tool's main: this process's bus thread may be waiting still.
    EndUnlessBusWaiting(result);
    return result;
}

#include "test_silent_system_bus.moc"
