#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "frame_parts.h"
#include "kelvoy_run.h"
#include "kelvoy_ui_frame.h"
#include "log_file.h"
#include "log_manager.h"
#include "log_start.h"

using namespace kelvoy;

// Where a run logs, as main starts it: StartLog, then KelvoyRun with its
// answer, the real window under the offscreen platform. When the folder
// beside the executable cannot be written, the log goes to the user's own
// folder and the log pane's first line says where and why; when no folder
// can be written, that line says the run is not logged and why. Root may
// write anywhere, so a plain file stands where a folder is needed.
class TestLogStart : public QObject {
    Q_OBJECT

private:
    QTemporaryDir appData_;

    static QSet<KelvoyFrame *> Frames()
    {
        QSet<KelvoyFrame *> frames;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *frame = qobject_cast<KelvoyFrame *>(widget))
                frames.insert(frame);
        return frames;
    }

    // Runs KelvoyRun with notice as main does, reads the first line of its
    // window's log pane once the loop runs, and ends the run with Exit.
    static QString FirstPaneLineOfRun(const QString &notice)
    {
        const QSet<KelvoyFrame *> before = Frames();
        QString firstLine = QStringLiteral("<no window>");
        QTimer::singleShot(0, [&] {
            const QSet<KelvoyFrame *> made = Frames() - before;
            if (made.size() != 1) {
                QCoreApplication::quit();
                return;
            }
            KelvoyFrame *frame = *made.begin();
            firstLine = FrameParts::Of(*frame).outputEdit->document()->firstBlock().text();
            FrameParts::Of(*frame).actionExit->trigger();
        });
        char name[] = "kelvoy_ui";
        char *argv[] = {name, nullptr};
        KelvoyRun(1, argv, notice);
        return firstLine;
    }

    static bool MakeFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

    // Only the owner may enter, read or write.
    static bool IsOwnerOnly(const QString &path)
    {
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const QFileDevice::Permissions got = QFile::permissions(path);
        return (got & others) == 0 && (got & owner) == owner;
    }

private slots:
    // The run finds no launcher: its worker has nothing to do.
    void initTestCase()
    {
        QVERIFY(appData_.isValid());
        qputenv("APPDATA", appData_.path().toUtf8());
    }

    void cleanup() { LogManager::Instance().Uninit(); }

    void logLocation_data()
    {
        // What stands in the way: "", "log", "kelvoy.log", "link" (kelvoy.log
        // a link to a file of the user's), "log and user".
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("notice");  // %E: the executable's folder; %S: XDG_STATE_HOME
        QTest::addColumn<QString>("logFile"); // empty: none

        QTest::newRow("folder beside the executable") << QString() << QString() << QStringLiteral("%E/log/kelvoy.log");
        QTest::newRow("a file named log beside the executable")
            << QStringLiteral("log")
            << QStringLiteral("Log: %S/dunmarrow/log/kelvoy.log; %E/log cannot be written (Not a directory)")
            << QStringLiteral("%S/dunmarrow/log/kelvoy.log");
        QTest::newRow("a folder named kelvoy.log in the log folder")
            << QStringLiteral("kelvoy.log")
            << QStringLiteral("Log: %S/dunmarrow/log/kelvoy.log; %E/log cannot be written (kelvoy.log: Is a directory)")
            << QStringLiteral("%S/dunmarrow/log/kelvoy.log");
        QTest::newRow("a link named kelvoy.log in the log folder")
            << QStringLiteral("link")
            << QStringLiteral(
                   "Log: %S/dunmarrow/log/kelvoy.log; %E/log cannot be written (kelvoy.log: is a link, not followed)")
            << QStringLiteral("%S/dunmarrow/log/kelvoy.log");
        QTest::newRow("no folder can be written")
            << QStringLiteral("log and user")
            << QStringLiteral("This run is not logged: %E/log cannot be written (Not a directory); "
                              "%S/dunmarrow/log cannot be written (Not a directory)")
            << QString();
    }

    // The pane's first line names the log in use and why it is not beside the
    // executable, or says the run is not logged; the run's lines reach that log.
    void logLocation()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, notice);
        QFETCH(QString, logFile);

        QTemporaryDir exeDir;
        QTemporaryDir stateHome;
        QVERIFY(exeDir.isValid() && stateHome.isValid());
        const QString state = stateHome.filePath(QStringLiteral("state"));
        qputenv("XDG_STATE_HOME", state.toUtf8());
        if (blocked == QLatin1String("log") || blocked == QLatin1String("log and user"))
            QVERIFY(MakeFile(exeDir.filePath(QStringLiteral("log"))));
        if (blocked == QLatin1String("kelvoy.log"))
            QVERIFY(QDir().mkpath(exeDir.filePath(QStringLiteral("log/kelvoy.log"))));
        const QString users = exeDir.filePath(QStringLiteral("notes.txt"));
        if (blocked == QLatin1String("link")) {
            QVERIFY(MakeFile(users));
            QVERIFY(QDir().mkpath(exeDir.filePath(QStringLiteral("log"))));
            QVERIFY(QFile::link(users, exeDir.filePath(QStringLiteral("log/kelvoy.log"))));
        }
        if (blocked == QLatin1String("log and user")) {
            QVERIFY(QDir().mkpath(state));
            QVERIFY(MakeFile(state + QStringLiteral("/dunmarrow")));
        }
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("%E"), exeDir.path()).replace(QStringLiteral("%S"), state);
        };
        notice = expand(notice);
        logFile = expand(logFile);

        const QString started = StartLog(exeDir.path());
        QCOMPARE(started, notice);
        QCOMPARE(QString::fromStdString(LogManager::Instance().GetLogDir()),
                 logFile.isEmpty() ? QString() : QFileInfo(logFile).path());
        const QString firstLine = FirstPaneLineOfRun(started);
        LogManager::Instance().Uninit();
        if (blocked == QLatin1String("link"))
            QCOMPARE(QFileInfo(users).size(), 0);

        if (!notice.isEmpty()) {
            QCOMPARE(firstLine, notice);
        } else {
            QVERIFY2(!firstLine.startsWith(QStringLiteral("Log: ")) &&
                         !firstLine.startsWith(QStringLiteral("This run is not logged")),
                     qPrintable(firstLine));
        }
        if (logFile.isEmpty()) {
            QVERIFY(!QFileInfo::exists(state + QStringLiteral("/dunmarrow/log")));
            QCOMPARE(QFileInfo(exeDir.filePath(QStringLiteral("log"))).size(), 0);
            return;
        }
        const LogFile log = LogFile::Read(logFile);
        QVERIFY2(log.Contains(QStringLiteral("********************* Log Begin *********************")),
                 qPrintable(logFile));
        QVERIFY(!log.Messages(QStringLiteral("kelvoy_run.cpp")).isEmpty());
        QVERIFY(log.Contains(QStringLiteral("********************* Log End *********************")));
        if (!notice.isEmpty()) {
            const QString cause = notice.mid(notice.indexOf(QStringLiteral("; ")) + 2);
            QCOMPARE(log.Warnings().value(0), cause + QStringLiteral("; this run logs here"));
            for (const QString &made :
                 {state, state + QStringLiteral("/dunmarrow"), state + QStringLiteral("/dunmarrow/log")})
                QVERIFY2(IsOwnerOnly(made), qPrintable(made));
        } else {
            QVERIFY(!QFileInfo::exists(state));
        }
    }
};

QTEST_MAIN(TestLogStart)
#include "test_log_start.moc"
