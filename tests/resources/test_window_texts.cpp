/*
 * Builds KelvoyFrame under a chosen translation catalogue and compares the strings its widgets
 * hold with literals. QtTest runs a test function once for each row made by the function of the
 * same name plus _data, so a row gets a fresh translator and a fresh window. Order matters within
 * a row: the translator is installed first, because the window takes its texts while it is being
 * built. The last test reverses that order to pin this down. The application's installed
 * translators are the state the tests share, and each local translator uninstalls itself when
 * destroyed.
 */
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QTranslator>
#include <QtTest>

#include "kelvoy_ui_frame.h"

using namespace kelvoy;

// What the window shows under each catalogue, and under none: the commands
// follow the catalogue, the title and the log label never do.
class TestWindowTexts : public QObject {
    Q_OBJECT

private slots:
    // The seven strings stand in the order in which texts() collects them. Index 4, for example,
    // is the tool tip of Log: "open log folder" with no catalogue, "Open log folder" under en_US.
    // Changing one order means changing the other.
    void texts_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QStringList>("texts"); // menu, then text and tool tip of About, Log, Exit
        // An empty path tells texts() to install no translator. Qt then gives back the source text
        // of a lookup, so these lower-case words are also what an untranslated text looks like.
        QTest::newRow("none") << QString() << QStringList{QStringLiteral("help"),
                                                          QStringLiteral("about"),
                                                          QStringLiteral("about the tool"),
                                                          QStringLiteral("log"),
                                                          QStringLiteral("open log folder"),
                                                          QStringLiteral("exit"),
                                                          QStringLiteral("exit the tool")};
        QTest::newRow("zh_CN") << QStringLiteral(":/translations/ui_zh_CN.qm")
                               << QStringList{QStringLiteral("帮助"),         QStringLiteral("关于"),
                                              QStringLiteral("工具详细说明"), QStringLiteral("日志"),
                                              QStringLiteral("打开日志目录"), QStringLiteral("退出"),
                                              QStringLiteral("退出校验工具")};
        QTest::newRow("en_US") << QStringLiteral(":/translations/ui_en_US.qm")
                               << QStringList{QStringLiteral("Help"),
                                              QStringLiteral("About"),
                                              QStringLiteral("Tool description"),
                                              QStringLiteral("Log"),
                                              QStringLiteral("Open log folder"),
                                              QStringLiteral("Exit"),
                                              QStringLiteral("Exit tool")};
    }

    // The window built under a catalogue shows that catalogue's command texts.
    void texts()
    {
        QFETCH(QString, catalogue);
        QFETCH(QStringList, texts);
        // Declared ahead of the window and so destroyed after it. The destructor takes the
        // translator out of the application, which lets the next row start without it.
        QTranslator translator;
        if (!catalogue.isEmpty()) {
            // A failed QVERIFY returns from the function, so a catalogue that cannot be loaded is
            // reported here and not as a mismatch of texts below.
            QVERIFY(translator.load(catalogue));
            QVERIFY(QCoreApplication::installTranslator(&translator));
        }

        KelvoyFrame frame;
        const auto *menu = frame.findChild<QMenu *>(QStringLiteral("menuHelp"));
        const auto *about = frame.findChild<QAction *>(QStringLiteral("actionAbout"));
        const auto *log = frame.findChild<QAction *>(QStringLiteral("actionOpenLogFolder"));
        const auto *exit = frame.findChild<QAction *>(QStringLiteral("actionExit"));
        // findChild gives null when no child has both the name and the type, so a renamed object
        // stops the test here, before the pointers are used.
        QVERIFY(menu && about && log && exit);
        const QStringList shown{menu->title(),  about->text(), about->toolTip(), log->text(),
                                log->toolTip(), exit->text(),  exit->toolTip()};
        QCOMPARE(shown, texts);
    }

    // There is no row without a catalogue, which is why accessibleTexts() loads its translator
    // without testing for an empty path.
    void accessibleTexts_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QStringList>("texts"); // name, description: of the bar, then of the pane
        QTest::newRow("zh_CN") << QStringLiteral(":/translations/ui_zh_CN.qm")
                               << QStringList{QStringLiteral("校验进度"),
                                              QStringLiteral("校验已完成的比例；校验分卷时显示速度和剩余时间"),
                                              QStringLiteral("校验日志"),
                                              QStringLiteral("校验的每一步，最后是结果摘要和后续建议")};
        QTest::newRow("en_US") << QStringLiteral(":/translations/ui_en_US.qm")
                               << QStringList{QStringLiteral("Progress of the check"),
                                              QStringLiteral("How much of the check is done; while parts are "
                                                             "hashed, the speed and the time left"),
                                              QStringLiteral("Log of the check"),
                                              QStringLiteral("Every step of the check, then a summary of what was "
                                                             "found and what to do next")};
    }

    // The progress bar and the log pane carry a name and a description in
    // the catalogue's language, for screen readers.
    void accessibleTexts()
    {
        QFETCH(QString, catalogue);
        QFETCH(QStringList, texts);
        QTranslator translator;
        QVERIFY(translator.load(catalogue));
        QVERIFY(QCoreApplication::installTranslator(&translator));

        KelvoyFrame frame;
        // The accessible name and description belong to QWidget, so the lookup asks for that type
        // and holds whatever widget class carries the name.
        const auto *bar = frame.findChild<QWidget *>(QStringLiteral("progressBar"));
        const auto *pane = frame.findChild<QWidget *>(QStringLiteral("outputEdit"));
        QVERIFY(bar && pane);
        // The extra parentheses keep the commas inside the braces from being read as separators
        // between the macro's arguments.
        QCOMPARE((QStringList{bar->accessibleName(), bar->accessibleDescription(), pane->accessibleName(),
                              pane->accessibleDescription()}),
                 texts);
    }

    // The rows carry no expected text, since formTexts() compares with the same two literals in
    // all three.
    void formTexts_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::newRow("none") << QString();
        QTest::newRow("zh_CN") << QStringLiteral(":/translations/ui_zh_CN.qm");
        QTest::newRow("en_US") << QStringLiteral(":/translations/ui_en_US.qm");
    }

    // The title and the log label read as written whichever catalogue is installed.
    void formTexts()
    {
        QFETCH(QString, catalogue);
        QTranslator translator;
        if (!catalogue.isEmpty()) {
            QVERIFY(translator.load(catalogue));
            QVERIFY(QCoreApplication::installTranslator(&translator));
        }

        KelvoyFrame frame;
        QCOMPARE(frame.windowTitle(), QStringLiteral("Dunmarrow"));
        const auto *label = frame.findChild<QLabel *>(QStringLiteral("outputLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Log:"));
    }

    // Texts are looked up once: installing a catalogue later changes nothing.
    void textsNotRetranslated()
    {
        // Built before any translator is installed, the reverse of the other tests, so its texts
        // come from lookups without a catalogue.
        KelvoyFrame frame;
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/ui_en_US.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Installing a translator makes QApplication post a language change event to the top-level
        // windows. It has to be delivered before the checks, or they would pass merely because the
        // window had not been told yet.
        QCoreApplication::processEvents();
        // The comparison is case-sensitive: "help" is the text without a catalogue, while a window
        // that looked its texts up again would show "Help".
        QCOMPARE(frame.findChild<QMenu *>(QStringLiteral("menuHelp"))->title(), QStringLiteral("help"));
        QCOMPARE(frame.findChild<QAction *>(QStringLiteral("actionAbout"))->text(), QStringLiteral("about"));
    }
};

// Creates the QApplication that widgets need before the test object runs.
QTEST_MAIN(TestWindowTexts)
#include "test_window_texts.moc"
