// The seek cost of the storage under a folder, against what the system's own
// tools (findmnt, lsblk) say about the same folder.
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/statfs.h>
#include <unistd.h>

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

    void btrfsMembers_data()
    {
        // Each member: its name under devices/, and what its disk's queue
        // says ("" for none); "part" members are partitions of that disk.
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<int>("cost");
        QTest::newRow("one solid-state disk") << QStringList{QStringLiteral("nvme0n1=0")} << int(kelvoy::SeekCost::Low);
        QTest::newRow("solid-state partitions")
            << QStringList{QStringLiteral("nvme0n1p2=0 part"), QStringLiteral("sdb1=0 part")}
            << int(kelvoy::SeekCost::Low);
        QTest::newRow("one rotational member")
            << QStringList{QStringLiteral("nvme0n1=0"), QStringLiteral("sda2=1 part")} << int(kelvoy::SeekCost::High);
        QTest::newRow("a member that cannot be told")
            << QStringList{QStringLiteral("nvme0n1=0"), QStringLiteral("loop0=")} << int(kelvoy::SeekCost::Unknown);
        QTest::newRow("a device-mapper member over solid state")
            << QStringList{QStringLiteral("dm-0= over nvme0n1=0")} << int(kelvoy::SeekCost::Low);
        QTest::newRow("no member listed") << QStringList{} << int(kelvoy::SeekCost::Unknown);
    }

    // A btrfs file system seeks when any of its member devices does, as
    // sysfs lists them (here a copy of sysfs's shape in a temporary folder).
    void btrfsMembers()
    {
        QFETCH(QStringList, members);
        QFETCH(int, cost);
        QTemporaryDir sys;
        QVERIFY(sys.isValid());
        const QString fsid = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
        const QString devices = sys.filePath(QStringLiteral("fs/btrfs/") + fsid + QStringLiteral("/devices"));
        QVERIFY(QDir().mkpath(devices));
        // A disk's folder under devices/block/, with its queue when told.
        const auto disk = [&](const QString &name, const QString &flag) {
            const QString folder = sys.filePath(QStringLiteral("devices/block/") + name);
            if (!QDir().mkpath(folder + QStringLiteral("/queue")))
                return QString();
            if (!flag.isEmpty()) {
                QFile rotational(folder + QStringLiteral("/queue/rotational"));
                if (!rotational.open(QIODevice::WriteOnly) || rotational.write(flag.toLatin1() + '\n') < 0)
                    return QString();
            }
            return folder;
        };
        for (const QString &member : members) {
            const QStringList words = member.split(QLatin1Char(' '));
            const QString name = words.at(0).section(QLatin1Char('='), 0, 0);
            QString target;
            if (words.size() == 3 && words.at(1) == QLatin1String("over")) {
                // A stacked device with no queue verdict of its own: its member tells.
                target = sys.filePath(QStringLiteral("devices/virtual/block/") + name);
                QVERIFY(QDir().mkpath(target + QStringLiteral("/slaves")));
                const QString under = words.at(2).section(QLatin1Char('='), 0, 0);
                const QString below = disk(under, words.at(2).section(QLatin1Char('='), 1));
                QVERIFY(!below.isEmpty());
                QVERIFY(QFile::link(below, target + QStringLiteral("/slaves/") + under));
            } else if (words.size() == 2 && words.at(1) == QLatin1String("part")) {
                const QString parent = disk(name + QStringLiteral("-disk"), words.at(0).section(QLatin1Char('='), 1));
                QVERIFY(!parent.isEmpty());
                target = parent + QLatin1Char('/') + name;
                QVERIFY(QDir().mkpath(target));
            } else {
                target = disk(name, words.at(0).section(QLatin1Char('='), 1));
                QVERIFY(!target.isEmpty());
            }
            QVERIFY(QFile::link(target, devices + QLatin1Char('/') + name));
        }
        QCOMPARE(int(kelvoy::BtrfsSeekCost(QFile::encodeName(sys.path()).toStdString(), fsid.toStdString())), cost);
    }

    // A folder on btrfs is told by its member device, as that device says
    // it seeks or not: a loop image of this test's own, mounted, its loop
    // device said rotational and then not. Skipped, with the reason, where
    // the image cannot be made or mounted (btrfs-progs, root, loop devices).
    void btrfsFolderToldByItsDevice()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a btrfs loop image needs root");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString image = dir.filePath(QStringLiteral("btrfs.img"));
        const QString mountPoint = dir.filePath(QStringLiteral("mnt"));
        {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(300 << 20));
        }
        QVERIFY(QDir().mkpath(mountPoint));
        QProcess mkfs;
        mkfs.start(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), image});
        if (!mkfs.waitForFinished(60000) || mkfs.exitStatus() != QProcess::NormalExit || mkfs.exitCode() != 0)
            QSKIP("mkfs.btrfs could not make an image (btrfs-progs missing?)");
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
        if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("the btrfs image could not be mounted: ") +
                             QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
        const auto unmount = qScopeGuard([&]() { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });
        const QString device = Run(QStringLiteral("findmnt"),
                                   {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("SOURCE"), mountPoint});
        QVERIFY2(device.startsWith(QStringLiteral("/dev/loop")), qPrintable(device));
        QFile rotational(QStringLiteral("/sys/block/%1/queue/rotational").arg(QFileInfo(device).fileName()));
        QVERIFY(rotational.open(QIODevice::ReadWrite));
        const QByteArray was = rotational.readAll().trimmed();
        const auto restore = qScopeGuard([&]() {
            rotational.seek(0);
            rotational.write(was + '\n');
            rotational.flush();
        });
        const std::string folder = QFile::encodeName(mountPoint).toStdString();
        for (const char *flag : {"0", "1"}) {
            rotational.seek(0);
            QVERIFY(rotational.write(QByteArray(flag) + '\n') > 0 && rotational.flush());
            QCOMPARE(int(kelvoy::SeekCostOf(folder)),
                     int(flag[0] == '0' ? kelvoy::SeekCost::Low : kelvoy::SeekCost::High));
        }
    }
};

QTEST_GUILESS_MAIN(TestStorageMedia)
#include "test_storage_media.moc"
