// The seek cost of the storage under a folder, against what the system's own
// tools (findmnt, lsblk) say about the same folder.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/statfs.h>

#include "storage_media.h"

namespace {

QString Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class TestStorageMedia : public QObject {
    Q_OBJECT

private slots:
    // A folder in memory costs nothing to seek in.
    void memoryIsLow()
    {
        struct statfs fs {};
        if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994)
            QSKIP("no tmpfs at /dev/shm");
        QTemporaryDir dir(QStringLiteral("/dev/shm/test_storage_media-XXXXXX"));
        QVERIFY(dir.isValid());
        QCOMPARE(int(kelvoy::SeekCostOf(QFile::encodeName(dir.path()).toStdString())), int(kelvoy::SeekCost::Low));
    }

    // A folder on a disk has the disk's own rotational flag, as lsblk reads it.
    void diskAsTheSystemSaysIt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = Run(QStringLiteral("findmnt"), {QStringLiteral("-no"), QStringLiteral("SOURCE"),
                                                               QStringLiteral("--target"), dir.path()});
        const QString rotational =
            Run(QStringLiteral("lsblk"), {QStringLiteral("-dno"), QStringLiteral("ROTA"), source});
        if (!source.startsWith(QLatin1String("/dev/")) ||
            (rotational != QLatin1String("0") && rotational != QLatin1String("1")))
            QSKIP("the temporary folder is on no block device lsblk knows");
        QCOMPARE(int(kelvoy::SeekCostOf(QFile::encodeName(dir.path()).toStdString())),
                 int(rotational == QLatin1String("1") ? kelvoy::SeekCost::High : kelvoy::SeekCost::Low));
    }

    // A path the system cannot look at is Unknown, so it is read as a disk would be.
    void missingIsUnknown()
    {
        QCOMPARE(int(kelvoy::SeekCostOf("/nonexistent/test_storage_media")), int(kelvoy::SeekCost::Unknown));
    }
};

QTEST_GUILESS_MAIN(TestStorageMedia)
#include "test_storage_media.moc"
