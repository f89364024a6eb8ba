/*
 * Builds a small store in a temporary directory, reads it back, and compares a snapshot of the
 * directory taken before the read with one taken after. One test reads in this process, once per
 * table row, after applying that row's damage to the store. The other makes the directory
 * read-only and reads from a child process, since privileges have to be dropped there when the
 * test runs as root. In both, the snapshot must follow the last change of the test's own, or that
 * change would count against the reader.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "directory_state.h"
#include "fixture_writer.h"
#include "store_snapshot.h"
#include "store_test_support.h"
#include "veskkv_data.h"

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace kelvoy;

using namespace storetest;

// Reading never changes the launcher's store, whatever state it is in, and
// needs no write access to the launcher's directory.
class TestKvstoreUntouched : public QObject {
    Q_OBJECT

private:
    // The values pass through the test table as int and are cast back in untouched(). A new one
    // needs a case in Apply, which otherwise returns false and fails the test, and a row in
    // untouched_data.
    enum Damage {
        Healthy,
        MissingCrc,
        FlippedDataByte,
        DamagedCrc,
        Truncated100,
        Truncated0,
        RandomBytes,
        DataIsDir,
        HeaderLength,
        ShortCrc,
        Oversized,
    };

    // ReadWrite opens without truncating, so bytes outside the written range keep their values. A
    // short write counts as failure.
    static bool Overwrite(const QString &path, qint64 offset, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(bytes) == bytes.size();
    }

    static bool FlipByte(const QString &path, qint64 offset)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
            return false;
        char byte = 0;
        // getChar moves the position on by one, so a second seek is needed to write back to the
        // same byte.
        if (!file.getChar(&byte) || !file.seek(offset))
            return false;
        // XOR with a nonzero mask changes any byte: 0x00 becomes 0x5a, and 0x5a becomes 0x00.
        return file.putChar(char(byte ^ 0x5a));
    }

    static bool Apply(Damage damage, const QString &dir)
    {
        switch (damage) {
        case Healthy:
            return true;
        case MissingCrc:
            return QFile::remove(CrcPath(dir));
        case FlippedDataByte:
            return FlipByte(DataPath(dir), 40);
        case DamagedCrc:
            return Overwrite(CrcPath(dir), 0, QByteArray("\xde\xad\xbe\xef", 4));
        case Truncated100:
            return QFile::resize(DataPath(dir), 100);
        case Truncated0:
            return QFile::resize(DataPath(dir), 0);
        case RandomBytes: {
            QByteArray bytes(4096, '\0');
            // The fixed seed gives the same bytes on each run, so a failure can be repeated.
            QRandomGenerator generator(4096);
            for (char &byte : bytes)
                byte = char(generator.bounded(256));
            QFile file(DataPath(dir));
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
        }
        case DataIsDir:
            // The file has to go first, because mkdir fails while the name is taken.
            return QFile::remove(DataPath(dir)) && QDir(dir).mkdir(QStringLiteral("gamedata.dat"));
        case HeaderLength:
            return RaiseHeaderLength(dir);
        case ShortCrc:
            return QFile::resize(CrcPath(dir), 111);
        case Oversized:
            // One byte past the limit tests the boundary itself. The cast comes before the
            // addition, so the sum is computed in 64 bits.
            return QFile::resize(DataPath(dir), qint64(StoreSnapshot::kMaxStoreBytes) + 1);
        }
        return false;
    }

    // Every entry gets an old mtime, so that any write would show.
    static void AgeEntries(const QString &dir)
    {
        // The fixture was written moments ago, so a rewrite by the reader could fall within the
        // same timestamp step. Against a time 30 days back it stands out.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
        for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile file(info.filePath());
            if (info.isFile() && file.open(QIODevice::ReadWrite))
                file.setFileTime(old, QFileDevice::FileModificationTime);
        }
    }

    // An empty path means the tool is not installed; readOnlyDirectory() picks its way of dropping
    // root by that.
    static QString SetprivPath() { return QStandardPaths::findExecutable(QStringLiteral("setpriv")); }
    static QString RunuserPath() { return QStandardPaths::findExecutable(QStringLiteral("runuser")); }

private slots:
    void untouched_data()
    {
        QTest::addColumn<int>("damage");
        // True expects the stored value back, false an empty one.
        QTest::addColumn<bool>("readable");

        QTest::newRow("healthy store") << int(Healthy) << true;
        QTest::newRow("missing .crc") << int(MissingCrc) << false;
        QTest::newRow("flipped data byte") << int(FlippedDataByte) << false;
        QTest::newRow("damaged .crc") << int(DamagedCrc) << false;
        QTest::newRow("truncated to 100 bytes") << int(Truncated100) << false;
        QTest::newRow("truncated to 0 bytes") << int(Truncated0) << false;
        QTest::newRow("4 KiB of random bytes") << int(RandomBytes) << false;
        QTest::newRow("gamedata.dat is a directory") << int(DataIsDir) << false;
        QTest::newRow("header length differs from .crc") << int(HeaderLength) << true;
        QTest::newRow(".crc of 111 bytes") << int(ShortCrc) << false;
        QTest::newRow("data file over the largest size accepted") << int(Oversized) << false;
    }

    // The value (or empty) comes back, and the directory's listing, bytes, sizes and mtimes stay as they were.
    void untouched()
    {
        QFETCH(int, damage);
        QFETCH(bool, readable);

        QTemporaryDir launcher;
        QVERIFY(FixtureWriter::Write(launcher.path(), QStringLiteral("gamedata.dat"), "zund_cn", LauncherValue()));
        QVERIFY(Apply(Damage(damage), launcher.path()));
        AgeEntries(launcher.path());
        const DirectoryState before = DirectoryState::Capture(launcher.path());

        const std::string got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn");

        const DirectoryState after = DirectoryState::Capture(launcher.path());
        // Checked before the value, so a changed directory is reported even when the value is
        // wrong too.
        QVERIFY2(after == before,
                 qPrintable(QStringLiteral("before:\n%1after:\n%2").arg(before.Describe(), after.Describe())));
        QCOMPARE(QByteArray(got.data(), int(got.size())), readable ? LauncherValue() : QByteArray());
    }

    // A read-only launcher directory read by an unprivileged user yields the value.
    void readOnlyDirectory()
    {
        QTemporaryDir base;
        QTemporaryDir tmp;
        const QString launcher = base.filePath(QStringLiteral("Orvex"));
        QVERIFY(QDir().mkpath(launcher));
        QVERIFY(FixtureWriter::Write(launcher, QStringLiteral("gamedata.dat"), "zund_cn", LauncherValue()));
        const QFileDevice::Permissions readOnly =
            QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // Entering a directory and opening files in it takes execute permission, so read
        // permission alone would stop the reader before it reached the store.
        const QFileDevice::Permissions traversable =
            readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(DataPath(launcher), readOnly));
        QVERIFY(QFile::setPermissions(CrcPath(launcher), readOnly));
        QVERIFY(QFile::setPermissions(launcher, traversable));
        // QTemporaryDir creates its folder for the owner alone, so the parent must be opened as
        // well for another user to reach the store.
        QVERIFY(QFile::setPermissions(base.path(), traversable | QFileDevice::WriteOwner));
        const DirectoryState before = DirectoryState::Capture(launcher);

        QProcess reader;
        QString program = FixtureWriter::ReaderPath();
        QStringList arguments{launcher, QStringLiteral("gamedata.dat"), QStringLiteral("zund_cn")};
#ifndef Q_OS_WIN
        if (::geteuid() == 0) {
            // Root ignores permissions; the read runs as nobody instead.
            if (!SetprivPath().isEmpty()) {
                // The reader becomes an argument of the tool: setpriv, its three options, the
                // reader path, then the directory, file and key. This list must be built before
                // program is replaced below, as it takes the reader path from it.
                arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                        QStringLiteral("--clear-groups"), program} +
                            arguments;
                program = SetprivPath();
            } else if (!RunuserPath().isEmpty()) {
                // The "--" ends runuser's own options, so the rest is taken as the command to run.
                arguments = QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} +
                            arguments;
                program = RunuserPath();
            } else {
                QSKIP("running as root without setpriv or runuser to drop privileges");
            }
            // The unprivileged reader makes its private copy in a folder it may write.
            QVERIFY(QFile::setPermissions(tmp.path(), QFileDevice::Permissions(0x7777)));
        }
#endif
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Sends the reader's temporary files to a folder that can be checked for leftovers
        // afterwards.
        environment.insert(QStringLiteral("TMPDIR"), tmp.path());
        reader.setProcessEnvironment(environment);
        // Standard output must hold the bare value for the exact comparison below; messages stay
        // on standard error and serve as the failure text.
        reader.setProcessChannelMode(QProcess::SeparateChannels);
        reader.start(program, arguments);
        QVERIFY(reader.waitForFinished(30000));
        const QByteArray errors = reader.readAllStandardError();
        // The exit code means something only after a normal exit, so the status is tested first.
        QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0, errors.constData());
        QCOMPARE(reader.readAllStandardOutput(), LauncherValue());

        QVERIFY(DirectoryState::Capture(launcher) == before);
        // The reader's private copy must be gone by the time it exits.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // Deleting files takes write permission on their directory, so it is given back before
        // QTemporaryDir cleans up.
        QVERIFY(QFile::setPermissions(launcher, traversable | QFileDevice::WriteOwner));
    }
};

QTEST_GUILESS_MAIN(TestKvstoreUntouched)
#include "test_kvstore_untouched.moc"
