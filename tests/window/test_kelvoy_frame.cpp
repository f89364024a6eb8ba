#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

#include "frame_parts.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "log_line.h"
#include "log_manager.h"
#include "message_box_watcher.h"
#include "worker_gate.h"

using namespace kelvoy;

// The main window under the offscreen platform: its widget tree, how it
// shows progress, and how a run ends.
class TestKelvoyFrame : public QObject {
    Q_OBJECT

private:
    QTemporaryDir logDir_;
    QTemporaryDir appData_;

    int markers_ = 0;

    // The log file's text from byte offset `from` on.
    QString LogText(qint64 from = 0) const
    {
        QFile file(logDir_.filePath(QStringLiteral("kelvoy.log")));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    // The log file's size once every line logged before this call is in it
    // (spdlog writes on its own thread): a marker line is logged and waited
    // for. Text from this offset on was logged after the call; -1 on timeout.
    qint64 LogEnd()
    {
        const QString marker = QStringLiteral("log-end-marker-%1").arg(++markers_);
        LOG_INFO << marker.toStdString();
        if (!QTest::qWaitFor([&] { return LogText().contains(marker); }, 10000))
            return -1;
        return QFileInfo(logDir_.filePath(QStringLiteral("kelvoy.log"))).size();
    }

    static void Emit(KelvoyFrame &frame, double percent, const QString &msg)
    {
        emit FrameParts::Of(frame).worker->RepairLauncherGameResProgress(percent, msg);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        qputenv("APPDATA", appData_.path().toUtf8());
        LogManager::Instance().Init(logDir_.filePath(QStringLiteral("kelvoy.log")).toUtf8().toStdString(), 0);
    }

    void cleanupTestCase() { LogManager::Instance().Uninit(); }

    // The widget tree carries its object names, settings and source texts.
    void widgetTree()
    {
        KelvoyFrame frame;
        const FrameParts form = FrameParts::Of(frame);
        QCOMPARE(frame.objectName(), QStringLiteral("KelvoyFrame"));
        QCOMPARE(frame.size(), QSize(800, 600));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Dunmarrow"));

        // Every object of the form by name, each found once under the window.
        const QList<std::pair<QObject *, QString>> names = {
            {form.actionExit, QStringLiteral("actionExit")},
            {form.actionAbout, QStringLiteral("actionAbout")},
            {form.actionOpenLogFolder, QStringLiteral("actionOpenLogFolder")},
            {form.centralwidget, QStringLiteral("centralwidget")},
            {form.verticalLayout, QStringLiteral("verticalLayout")},
            {form.outputLayout, QStringLiteral("outputLayout")},
            {form.progressBar, QStringLiteral("progressBar")},
            {form.outputLabel, QStringLiteral("outputLabel")},
            {form.outputEdit, QStringLiteral("outputEdit")},
            {form.menuBar, QStringLiteral("menuBar")},
            {form.menuHelp, QStringLiteral("menuHelp")},
            {form.mainToolBar, QStringLiteral("mainToolBar")},
            {form.statusbar, QStringLiteral("statusbar")},
        };
        QCOMPARE(names.size(), 13);
        for (const auto &[object, name] : names) {
            QVERIFY2(object, qPrintable(name));
            QCOMPARE(object->objectName(), name);
            QCOMPARE(frame.findChildren<QObject *>(name), QList<QObject *>{object});
        }

        QCOMPARE(frame.centralWidget(), form.centralwidget);
        QCOMPARE(form.verticalLayout->spacing(), 6);
        QCOMPARE(form.verticalLayout->contentsMargins(), QMargins(11, 11, 11, 11));
        QCOMPARE(form.outputLayout->spacing(), 6);
        QCOMPARE(form.verticalLayout->itemAt(0)->layout(), form.outputLayout);
        QCOMPARE(form.outputLayout->itemAt(0)->widget(), form.progressBar);
        QCOMPARE(form.outputLayout->itemAt(1)->widget(), form.outputLabel);
        QCOMPARE(form.outputLayout->itemAt(2)->widget(), form.outputEdit);

        QCOMPARE(form.progressBar->minimum(), 0);
        QCOMPARE(form.progressBar->maximum(), 100);
        QCOMPARE(form.progressBar->value(), 0);
        QCOMPARE(form.outputLabel->text(), QStringLiteral("Log:"));
        QVERIFY(form.outputEdit->isReadOnly());
        QVERIFY(form.outputEdit->toPlainText().isEmpty());

        QCOMPARE(frame.menuBar(), form.menuBar);
        QCOMPARE(form.menuBar->geometry(), QRect(0, 0, 800, 22));
        QCOMPARE(form.menuBar->actions(), QList<QAction *>{form.menuHelp->menuAction()});
        QCOMPARE(form.menuHelp->title(), QStringLiteral("help"));
        QCOMPARE(form.menuHelp->actions(), (QList<QAction *>{form.actionAbout, form.actionOpenLogFolder}));
        const QList<QAction *> tools = form.mainToolBar->actions();
        QCOMPARE(tools.size(), 4);
        QCOMPARE(tools.at(0), form.actionAbout);
        QCOMPARE(tools.at(1), form.actionOpenLogFolder);
        QVERIFY(tools.at(2)->isSeparator());
        QCOMPARE(tools.at(3), form.actionExit);
        QCOMPARE(frame.toolBarArea(form.mainToolBar), Qt::TopToolBarArea);
        QCOMPARE(frame.statusBar(), form.statusbar);

        const QList<std::tuple<QAction *, QString, QString, QString>> actions = {
            {form.actionAbout, QStringLiteral("actionAbout"), QStringLiteral("about"),
             QStringLiteral("about the tool")},
            {form.actionOpenLogFolder, QStringLiteral("actionOpenLogFolder"), QStringLiteral("log"),
             QStringLiteral("open log folder")},
            {form.actionExit, QStringLiteral("actionExit"), QStringLiteral("exit"), QStringLiteral("exit the tool")},
        };
        for (const auto &[action, name, text, tip] : actions) {
            QCOMPARE(action->objectName(), name);
            QCOMPARE(action->text(), text);
            QCOMPARE(action->toolTip(), tip);
            QVERIFY(action->shortcut().isEmpty());
        }
        QVERIFY(!FrameParts::Of(frame).worker->isRunning());
    }

    void progressBar_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("expected");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("29.99") << 29.99 << 29;
        QTest::newRow("99.9") << 99.9 << 99;
        QTest::newRow("100") << 100.0 << 100;
        QTest::newRow("above range keeps 42") << 150.0 << 42;
        QTest::newRow("below range keeps 42") << -7.5 << 42;
    }

    // The bar shows the percent truncated toward zero; values it cannot show leave it.
    void progressBar()
    {
        QFETCH(double, percent);
        QFETCH(int, expected);
        KelvoyFrame frame;
        Emit(frame, 42.0, QString());
        QCOMPARE(FrameParts::Of(frame).progressBar->value(), 42);
        Emit(frame, percent, QString());
        QCOMPARE(FrameParts::Of(frame).progressBar->value(), expected);
    }

    // A message becomes one paragraph of the pane; an empty one moves only the bar.
    void messagesAndEmptyMessages()
    {
        KelvoyFrame frame;
        Emit(frame, 10, QStringLiteral("[repair]scan launcher info..."));
        Emit(frame, 12.5, QString());
        Emit(frame, 13, QString());
        QCOMPARE(FrameParts::Of(frame).progressBar->value(), 13);
        Emit(frame, 15, QStringLiteral("second"));
        QCOMPARE(FrameParts::Of(frame).outputEdit->toPlainText(),
                 QStringLiteral("[repair]scan launcher info...\nsecond"));
        QCOMPARE(FrameParts::Of(frame).outputEdit->document()->blockCount(), 2);
    }

    // A normal run ends with the bar at 100, the "finished" line, the summary
    // and then exactly one completion box; a later show starts nothing.
    void normalRunThenSecondShow()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        QSignalSpy finished(FrameParts::Of(frame).worker, &QThread::finished);
        ShowAndRun(frame);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QTRY_COMPARE(watcher.Boxes().size(), 1);
        QCOMPARE(watcher.Boxes().first().title, QStringLiteral("help title"));
        QCOMPARE(watcher.Boxes().first().text, QStringLiteral("check finished"));
        QCOMPARE(watcher.Boxes().first().parent, &frame);
        QCOMPARE(FrameParts::Of(frame).progressBar->value(), 100);
        // With no launcher data, the summary is one line after "finished".
        const QStringList pane = FrameParts::Of(frame).outputEdit->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(pane.size() >= 2);
        QCOMPARE(pane.at(pane.size() - 2), QStringLiteral("[repair]finished"));
        QVERIFY2(pane.last().startsWith(QStringLiteral("summary no ")), qPrintable(pane.last()));
        QTRY_VERIFY(LogText().contains(QStringLiteral("]:[repair res issues] finished")));
        QVERIFY(LogText().contains(QStringLiteral("[KelvoyFrame::showEvent]:[repair res issues] to start")));

        frame.hide();
        frame.show();
        QTest::qWait(100);
        QVERIFY(!FrameParts::Of(frame).worker->isRunning());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(watcher.Boxes().size(), 1);
        QCOMPARE(LogText().count(QStringLiteral("[repair res issues] to start")), 1);
    }

    // A thread that ends without the End signal logs its "finished" line and
    // shows no completion box.
    void noEndSignalNoBox()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        const qint64 before = LogEnd();
        QVERIFY(before >= 0);
        emit FrameParts::Of(frame).worker->finished({});
        QTRY_VERIFY(LogText(before).contains(QStringLiteral("]:[repair res issues] finished")));
        QTest::qWait(100);
        QVERIFY(watcher.Boxes().isEmpty());
    }

    // Closing the window while the worker runs stops it at a checkpoint and
    // shows no completion box, although the run still ends with its End signal.
    void closeWhileRunningShowsNoBox()
    {
        MessageBoxWatcher watcher;
        KelvoyFrame frame;
        QSignalSpy ended(FrameParts::Of(frame).worker, &GameResWorker::RepairLauncherGameResEnd);
        WorkerGate gate(FrameParts::Of(frame).worker, 10);
        ShowAndRun(frame);
        QTRY_VERIFY(gate.IsHolding());
        QTimer::singleShot(0, &frame, [&] {
            gate.Release();
            QVERIFY(frame.close());
            QVERIFY(FrameParts::Of(frame).worker->isFinished());
        });
        QTRY_VERIFY(!frame.isVisible());
        QTest::qWait(100);
        QCOMPARE(ended.size(), 1);
        QVERIFY(watcher.Boxes().isEmpty());
    }
};

QTEST_MAIN(TestKelvoyFrame)
#include "test_kelvoy_frame.moc"
