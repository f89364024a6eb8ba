#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

#include "frame_parts.h"
#include "expected_texts.h"
#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "message_box_watcher.h"
#include "worker_gate.h"

using namespace kelvoy;

// The About command: the help box under each catalogue, and the window
// going on behind it while the check runs.
class TestAbout : public QObject {
    Q_OBJECT

private:
    QTemporaryDir appData_;

private slots:
    void initTestCase()
    {
        // No launcher data: the run goes through its stages and ends.
        QVERIFY(appData_.isValid());
        qputenv("APPDATA", appData_.path().toUtf8());
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void helpBox_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QString() << QStringLiteral("help title") << QStringLiteral("help content");
        QTest::newRow("zh_CN") << expected::kZhCatalogue << QStringLiteral("启动器解压错误修复工具")
                               << QString::fromUtf8(expected::HelpTextZh());
        QTest::newRow("en_US") << expected::kEnCatalogue << QStringLiteral("Launcher decompression error repair tool")
                               << QString::fromUtf8(expected::HelpTextEn());
    }

    // About opens one information box on the window with the help title and
    // text of the installed catalogue and a single Ok button.
    void helpBox()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QTranslator translator;
        if (!catalogue.isEmpty()) {
            QVERIFY(translator.load(catalogue));
            QVERIFY(QCoreApplication::installTranslator(&translator));
        }
        KelvoyFrame frame;
        MessageBoxWatcher watcher;

        FrameParts::Of(frame).actionAbout->trigger();

        QCOMPARE(watcher.Boxes().size(), 1);
        const MessageBoxWatcher::Box &box = watcher.Boxes().first();
        QCOMPARE(box.title, title);
        QCOMPARE(box.text.toUtf8(), text.toUtf8());
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.parent, &frame);
    }

    // While the About box is open the worker's progress keeps reaching the
    // window, and the run still goes to its end.
    void progressContinuesBehindBox()
    {
        KelvoyFrame frame;
        WorkerGate gate(FrameParts::Of(frame).worker, 0);
        MessageBoxWatcher watcher;
        QProgressBar *bar = FrameParts::Of(frame).progressBar;
        QTextEdit *pane = FrameParts::Of(frame).outputEdit;

        ShowAndRun(frame);
        QTRY_VERIFY(gate.IsHolding());
        QTRY_VERIFY(pane->toPlainText().contains(QStringLiteral("[repair]prepare...")));

        int barAtOpen = -1;
        int barWhileOpen = -1;
        int linesAtOpen = -1;
        int linesWhileOpen = -1;
        watcher.WhileOpen([&](QMessageBox *) {
            barAtOpen = bar->value();
            linesAtOpen = pane->document()->blockCount();
            gate.Release();
            QVERIFY(QTest::qWaitFor([&] { return pane->toPlainText().contains(QStringLiteral("[repair]finished")); }));
            barWhileOpen = bar->value();
            linesWhileOpen = pane->document()->blockCount();
        });
        FrameParts::Of(frame).actionAbout->trigger();

        QVERIFY(!watcher.Boxes().isEmpty());
        QCOMPARE(watcher.Boxes().first().title, QStringLiteral("help title"));
        QCOMPARE(barAtOpen, 0);
        QCOMPARE(linesAtOpen, 1);
        QCOMPARE(barWhileOpen, 100);
        QVERIFY2(linesWhileOpen > linesAtOpen, qPrintable(pane->toPlainText()));

        // Not stopped by the box: the run ends normally with its completion box.
        QTRY_VERIFY(FrameParts::Of(frame).worker->isFinished());
        QTRY_COMPARE(watcher.Boxes().size(), 2);
        QCOMPARE(watcher.Boxes().at(1).text, QStringLiteral("check finished"));
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
