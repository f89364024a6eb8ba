#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "frame_parts.h"
#include "kelvoy_ui_frame.h"
#include "log_manager.h"
#include "open_log_folder_fixture.h"

using namespace kelvoy;

// Windows: Open Log Folder starts explorer with "/select," and the log file's
// native path. A stand-in explorer.exe beside this program (Windows searches
// the starting program's folder first) records each start. The log folder's
// name has Chinese characters and spaces.
class TestOpenLogFolderWin : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root_;
    QString logDir_;
    QString recordFile_;

    QList<QStringList> Starts() const { return RecordedStarts(recordFile_); }
    int LogCount(const QString &text) const { return LogRecordsWith(logDir_, text).size(); }

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        QVERIFY(
            QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("explorer.exe"))));
        logDir_ = root_.filePath(QStringLiteral("日志 文件夹"));
        recordFile_ = root_.filePath(QStringLiteral("starts.txt"));
        QVERIFY(QDir().mkpath(logDir_));
        qputenv("KELVOY_TEST_RECORD", QDir::toNativeSeparators(recordFile_).toUtf8());
        LogManager::Instance().Init(QDir(logDir_).filePath(QStringLiteral("kelvoy.log")).toUtf8().toStdString(), 0);
        QCOMPARE(QString::fromStdString(LogManager::Instance().GetLogDir()), logDir_);
    }

    void cleanupTestCase() { LogManager::Instance().Uninit(); }

    // explorer gets "/select," and the log file's native path as separate
    // arguments, started in the log folder; the start is logged.
    void selectsTheLogFile()
    {
        KelvoyFrame frame;
        const int before = LogCount(QStringLiteral("open log folder success"));

        FrameParts::Of(frame).actionOpenLogFolder->trigger();

        QTRY_COMPARE_WITH_TIMEOUT(Starts().size(), 1, 20000);
        const QString nativeLog = QDir::toNativeSeparators(QDir(logDir_).filePath(QStringLiteral("kelvoy.log")));
        QCOMPARE(Starts().first(), (QStringList{QStringLiteral("cwd=") + QDir::toNativeSeparators(logDir_),
                                                QStringLiteral("/select,"), nativeLog}));
        QTRY_COMPARE(LogCount(QStringLiteral("open log folder success")), before + 1);
    }
};

QTEST_MAIN(TestOpenLogFolderWin)
#include "test_open_log_folder_win.moc"
