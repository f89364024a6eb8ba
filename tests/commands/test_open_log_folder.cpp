#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "kelvoy_ui_frame.h"
#include "log_manager.h"
#include "message_box_watcher.h"

// Open Log Folder against a stand-in file manager that sits first on PATH
// and records each start: its working directory and its arguments.
class TestOpenLogFolder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root_;
    QString logDir_;
    QString recordFile_;
    QString standInDir_;
    QString emptyDir_;
    QByteArray originalPath_;

    // One entry per start: the working directory, then one line per argument.
    QList<QStringList> Starts() const
    {
        QFile file(recordFile_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> starts;
        QStringList current;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line == "<end>") {
                starts << current;
                current.clear();
            } else if (!line.isEmpty()) {
                current << QString::fromUtf8(line);
            }
        }
        return starts;
    }

    QStringList LogLines(const QString &text) const
    {
        QFile file(QDir(logDir_).filePath(QStringLiteral("kelvoy.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")).filter(text);
    }

    int LogCount(const QString &text) const { return LogLines(text).size(); }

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
        script.write("#!/bin/sh\n"
                     "out=\"cwd=$(pwd)\"\n"
                     "for a in \"$@\"; do out=\"$out\n$a\"; done\n"
                     "printf '%s\\n<end>\\n' \"$out\" >> \"$KELVOY_TEST_RECORD\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

        qputenv("KELVOY_TEST_RECORD", recordFile_.toUtf8());
        originalPath_ = qgetenv("PATH");
        LogManager::Instance().Init(QDir(logDir_).filePath(QStringLiteral("kelvoy.log")).toUtf8().toStdString(), 0);
        QCOMPARE(QString::fromStdString(LogManager::Instance().GetLogDir()), logDir_);
    }

    void cleanupTestCase() { LogManager::Instance().Uninit(); }

    void init()
    {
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

        frame.Form().actionOpenLogFolder->trigger();

        QTRY_COMPARE(Starts().size(), 1);
        const QStringList start = Starts().first();
        QCOMPARE(start, (QStringList{QStringLiteral("cwd=") + logDir_, QDir::toNativeSeparators(logDir_)}));
        QTRY_COMPARE(LogCount(QStringLiteral("open log folder success")), before + 1);
        const QString line = LogLines(QStringLiteral("open log folder success")).last();
        QVERIFY2(line.contains(QStringLiteral("[info]")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("KelvoyFrame::OnOpenLogFolder")), qPrintable(line));
    }

    // Two clicks start the file manager twice and log each start.
    void twoClicksStartTwice()
    {
        KelvoyFrame frame;
        const int before = LogCount(QStringLiteral("open log folder success"));

        frame.Form().actionOpenLogFolder->trigger();
        frame.Form().actionOpenLogFolder->trigger();

        QTRY_COMPARE(Starts().size(), 2);
        QCOMPARE(Starts().at(0), Starts().at(1));
        QTRY_COMPARE(LogCount(QStringLiteral("open log folder success")), before + 2);
    }

    // A file manager that cannot be started is logged as a warning; the user
    // sees nothing.
    void fileManagerMissingLogsWarning()
    {
        qputenv("PATH", emptyDir_.toUtf8());
        KelvoyFrame frame;
        MessageBoxWatcher watcher;
        const int before = LogCount(QStringLiteral("open log folder failed"));
        const int successes = LogCount(QStringLiteral("open log folder success"));

        frame.Form().actionOpenLogFolder->trigger();

        QTRY_COMPARE(LogCount(QStringLiteral("open log folder failed")), before + 1);
        const QString line = LogLines(QStringLiteral("open log folder failed")).last();
        QVERIFY2(line.contains(QStringLiteral("[warning]")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("KelvoyFrame::OnOpenLogFolder")), qPrintable(line));
        QCOMPARE(LogCount(QStringLiteral("open log folder success")), successes);
        QVERIFY(Starts().isEmpty());
        QVERIFY(watcher.Boxes().isEmpty());
    }
};

QTEST_MAIN(TestOpenLogFolder)
#include "test_open_log_folder.moc"
