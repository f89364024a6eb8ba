#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "frame_parts.h"
#include "kelvoy_ui_frame.h"
#include "log_manager.h"
#include "log_start.h"
#include "open_log_folder_fixture.h"
#include "message_box_watcher.h"

using namespace kelvoy;

// Open Log Folder against a stand-in file manager that sits first on PATH
// and records each start: its working directory and its arguments.
class TestOpenLogFolder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root_;
    QString logDir_;
    QString recordFile_;
    QString standInDir_;
    // Becomes the whole PATH when no file manager is to be found.
    QString emptyDir_;
    QByteArray originalPath_;

    QList<QStringList> Starts() const { return RecordedStarts(recordFile_); }
    int LogCount(const QString &text) const { return LogRecordsWith(logDir_, text).size(); }

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        logDir_ = root_.filePath(QStringLiteral("log folder with spaces"));
        standInDir_ = root_.filePath(QStringLiteral("bin"));
        emptyDir_ = root_.filePath(QStringLiteral("empty"));
        recordFile_ = root_.filePath(QStringLiteral("starts.txt"));
        QVERIFY(QDir().mkpath(logDir_));
        QVERIFY(QDir().mkpath(standInDir_));
        QVERIFY(QDir().mkpath(emptyDir_));

        // Written in one printf so two starts never interleave their lines.
        QFile script(QDir(standInDir_).filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // One argument "/tmp/a b" started in /tmp gives three lines: "cwd=/tmp", "/tmp/a b" and
        // "<end>". The quoted "$@" keeps blanks inside an argument, so a path that the caller had
        // split would show up as extra lines.
        script.write("#!/bin/sh\n"
                     "out=\"cwd=$(pwd)\"\n"
                     "for a in \"$@\"; do out=\"$out\n$a\"; done\n"
                     "printf '%s\\n<end>\\n' \"$out\" >> \"$KELVOY_TEST_RECORD\"\n");
        script.close();
        // A newly created file has no execute permission, and without it the search through PATH
        // would not start the script.
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

        qputenv("KELVOY_TEST_RECORD", recordFile_.toUtf8());
        originalPath_ = qgetenv("PATH");
        LogManager::Instance().Init(QDir(logDir_).filePath(QStringLiteral("kelvoy.log")).toUtf8().toStdString(), 0);
        // The tests expect logDir_ as the working directory and read the log there, so the log
        // manager must really be using it.
        QCOMPARE(QString::fromStdString(LogManager::Instance().GetLogDir()), logDir_);
    }

    void cleanupTestCase() { LogManager::Instance().Uninit(); }

    void init()
    {
        // Starts() reads the whole file, so a record left by the test before would count as a
        // start of this one.
        QFile::remove(recordFile_);
        qputenv("PATH", standInDir_.toUtf8() + ':' + originalPath_);
    }

    void cleanup() { qputenv("PATH", originalPath_); }

    // The log folder, spaces and all, reaches the file manager as one
    // argument, with the folder as its working directory; the start is logged.
    void folderWithSpacesIsOneArgument()
    {
        KelvoyFrame frame;
        const int before = LogCount(QStringLiteral("open log folder success"));

        FrameParts::Of(frame).actionOpenLogFolder->trigger();

        QTRY_COMPARE(Starts().size(), 1);
        const QStringList start = Starts().first();
        // Had the path been split at its blanks, "log folder with spaces" would give several
        // argument lines after the cwd line instead of one.
        QCOMPARE(start, (QStringList{QStringLiteral("cwd=") + logDir_, QDir::toNativeSeparators(logDir_)}));
        QTRY_COMPARE(LogCount(QStringLiteral("open log folder success")), before + 1);
        const LogFile::Record record = LogRecordsWith(logDir_, QStringLiteral("open log folder success")).last();
        QCOMPARE(record.level, QStringLiteral("info"));
        QCOMPARE(record.file, QStringLiteral("kelvoy_ui_frame.cpp"));
    }

    // Two clicks start the file manager twice and log each start.
    void twoClicksStartTwice()
    {
        KelvoyFrame frame;
        const int before = LogCount(QStringLiteral("open log folder success"));

        FrameParts::Of(frame).actionOpenLogFolder->trigger();
        FrameParts::Of(frame).actionOpenLogFolder->trigger();

        QTRY_COMPARE(Starts().size(), 2);
        QCOMPARE(Starts().at(0), Starts().at(1));
        QTRY_COMPARE(LogCount(QStringLiteral("open log folder success")), before + 2);
    }

    // A run that logs to the user's own folder (a file stands where the folder
    // beside the executable would be) opens that folder, the one in use.
    void opensUserLogFolderInUse()
    {
        QTemporaryDir exeDir;
        QTemporaryDir stateHome;
        QVERIFY(exeDir.isValid() && stateHome.isValid());
        QFile blocker(exeDir.filePath(QStringLiteral("log")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
        const QString userLogDir = stateHome.filePath(QStringLiteral("dunmarrow/log"));
        // The process has a single log manager, so the shared log is closed before StartLog opens
        // one elsewhere.
        LogManager::Instance().Uninit();
        const QString notice = StartLog(exeDir.path());
        // Put back ahead of the check below: a failed QVERIFY2 returns at once, and later tests
        // would inherit the temporary folder.
        qputenv("XDG_STATE_HOME", savedState);
        QVERIFY2(notice.startsWith(QStringLiteral("Log: ") + userLogDir + QStringLiteral("/kelvoy.log; ")),
                 qPrintable(notice));

        {
            // The window lives in this block only, so it is gone before the log is closed and
            // reopened further down.
            KelvoyFrame frame;
            FrameParts::Of(frame).actionOpenLogFolder->trigger();
            QTRY_COMPARE(Starts().size(), 1);
        }
        QCOMPARE(Starts().first(),
                 (QStringList{QStringLiteral("cwd=") + userLogDir, QDir::toNativeSeparators(userLogDir)}));
        QTRY_COMPARE(LogRecordsWith(userLogDir, QStringLiteral("open log folder success")).size(), 1);

        LogManager::Instance().Uninit();
        // Returns to the shared log, in which the next test counts its lines.
        LogManager::Instance().Init(QDir(logDir_).filePath(QStringLiteral("kelvoy.log")).toUtf8().toStdString(), 0);
    }

    // A file manager that cannot be started is logged as a warning; the user
    // sees nothing.
    void fileManagerMissingLogsWarning()
    {
        // cleanup() restores PATH, also when a check in this test fails and returns early.
        qputenv("PATH", emptyDir_.toUtf8());
        KelvoyFrame frame;
        MessageBoxWatcher watcher;
        const int before = LogCount(QStringLiteral("open log folder failed"));
        const int successes = LogCount(QStringLiteral("open log folder success"));

        FrameParts::Of(frame).actionOpenLogFolder->trigger();

        QTRY_COMPARE(LogCount(QStringLiteral("open log folder failed")), before + 1);
        const LogFile::Record record = LogRecordsWith(logDir_, QStringLiteral("open log folder failed")).last();
        QCOMPARE(record.level, QStringLiteral("warning"));
        QCOMPARE(record.file, QStringLiteral("kelvoy_ui_frame.cpp"));
        QCOMPARE(LogCount(QStringLiteral("open log folder success")), successes);
        QVERIFY(Starts().isEmpty());
        QVERIFY(watcher.Boxes().isEmpty());
    }
};

QTEST_MAIN(TestOpenLogFolder)
#include "test_open_log_folder.moc"
