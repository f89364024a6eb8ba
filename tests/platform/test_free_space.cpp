// A drive's free space, against what the system's own df says of the same
// folder, and which folders share a drive.
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "free_space.h"

namespace {

// df's bytes available to this user in the file system of folder; -1 when
// df cannot say.
qint64 DfAvailable(const QString &folder)
{
    QProcess df;
    df.start(QStringLiteral("df"), {QStringLiteral("--output=avail"), QStringLiteral("-B1"), folder});
    if (!df.waitForFinished(10000) || df.exitCode() != 0)
        return -1;
    const QStringList lines =
        QString::fromUtf8(df.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool ok = false;
    const qint64 bytes = lines.value(1).trimmed().toLongLong(&ok);
    return ok ? bytes : -1;
}

} // namespace

class TestFreeSpace : public QObject {
    Q_OBJECT

private slots:
    void matchesDf_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("temporary folder") << QDir::tempPath();
        QTest::newRow("memory") << QStringLiteral("/dev/shm");
    }

    // Within 256 MiB of df's figure (other programs write meanwhile), and
    // one drive for two folders side by side.
    void matchesDf()
    {
        QFETCH(QString, base);
        if (!QDir(base).exists())
            QSKIP("no such folder here");
        QTemporaryDir dir(base + QStringLiteral("/test_free_space-XXXXXX"));
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("b")));
        kelvoy::DriveSpace a, b;
        std::string error;
        QVERIFY2(kelvoy::FreeSpaceOf(QFile::encodeName(dir.filePath(QStringLiteral("a"))).toStdString(), a, error),
                 error.c_str());
        QVERIFY2(kelvoy::FreeSpaceOf(QFile::encodeName(dir.filePath(QStringLiteral("b"))).toStdString(), b, error),
                 error.c_str());
        const qint64 df = DfAvailable(dir.path());
        if (df < 0)
            QSKIP("df cannot say");
        QVERIFY2(qAbs(static_cast<qint64>(a.available) - df) < 256 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 against df's %2").arg(a.available).arg(df)));
        QVERIFY(!a.drive.empty());
        QCOMPARE(a.drive, b.drive);
    }

    // A folder that is not there: the system's reason.
    void missingFolderSaysWhy()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        kelvoy::DriveSpace space;
        std::string error;
        QVERIFY(
            !kelvoy::FreeSpaceOf(QFile::encodeName(dir.filePath(QStringLiteral("gone"))).toStdString(), space, error));
        QCOMPARE(QString::fromStdString(error), QString::fromStdString(std::strerror(ENOENT)));
    }

    // Two drives are told apart: memory and the temporary folder's, where
    // those are two file systems.
    void drivesDiffer()
    {
        kelvoy::DriveSpace memory, temporary;
        std::string error;
        if (!QDir(QStringLiteral("/dev/shm")).exists() ||
            QStorageInfo(QStringLiteral("/dev/shm")).device() == QStorageInfo(QDir::tempPath()).device())
            QSKIP("memory and the temporary folder share a file system here");
        QVERIFY(kelvoy::FreeSpaceOf("/dev/shm", memory, error));
        QVERIFY(kelvoy::FreeSpaceOf(QFile::encodeName(QDir::tempPath()).toStdString(), temporary, error));
        QVERIFY(memory.drive != temporary.drive);
    }
};

QTEST_GUILESS_MAIN(TestFreeSpace)
#include "test_free_space.moc"
