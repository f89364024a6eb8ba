#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directory_state.h"
#include "fixture_writer.h"
#include "store_snapshot.h"
#include "store_test_support.h"
#include "veskkv_data.h"

using namespace kelvoy;

using namespace storetest;

// How the private copy of the launcher's store is taken: what MMKV would load
// is read, what is unsafe to hand to MMKV is refused with a warning, the copy
// finds a folder when the temporary folder is unusable, the lock is waited
// for within its bound (and not at all once a stop is asked for), every
// failure says why, and leftovers of a killed read are cleared.
class TestKvstoreSnapshot : public QObject {
    Q_OBJECT

private:
    enum Change { None, HeaderLength, CrcLength, DataLength };

    static constexpr qint64 kMaxStoreBytes = qint64(StoreSnapshot::kMaxStoreBytes);

    static bool WriteStore(const QString &dir)
    {
        return FixtureWriter::Write(dir, QStringLiteral("gamedata.dat"), "zund_cn", LauncherValue());
    }

    static bool Apply(Change change, qint64 size, const QString &dir)
    {
        switch (change) {
        case None:
            return true;
        case HeaderLength:
            return RaiseHeaderLength(dir);
        case CrcLength:
            return QFile::resize(CrcPath(dir), size);
        case DataLength:
            return QFile::resize(DataPath(dir), size);
        }
        return false;
    }

    static bool SetAge(const QString &path, int seconds)
    {
        const QByteArray name = QFile::encodeName(path);
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        return ::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // A folder (or, for the reader run as nobody, one it may write) that
    // the reader can reach.
    static bool MakeOpenDir(const QTemporaryDir &dir)
    {
        return dir.isValid() && QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    }

    // A store the reader run as nobody can read.
    static bool ShareStore(const QTemporaryDir &launcher)
    {
        const QFileDevice::Permissions readable =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        return OpenUpTo(launcher.path(), launcher.path()) &&
               QFile::setPermissions(DataPath(launcher.path()), readable) &&
               QFile::setPermissions(CrcPath(launcher.path()), readable);
    }

    // Our snapshot folders in dir.
    static QStringList Leftovers(const QString &dir)
    {
        return QDir(dir).entryList({QStringLiteral("veskkv-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    QTemporaryDir tempBase_;
    QByteArray savedTmpDir_;

private slots:
    // The private copies go to a temporary folder of the test's own, to see them removed.
    void initTestCase()
    {
        QVERIFY(tempBase_.isValid());
        // Reachable for the reader run as nobody; the folders in it keep their own modes.
        QVERIFY(QFile::setPermissions(tempBase_.path(), QFileDevice::Permissions(0x7755)));
        savedTmpDir_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tempBase_.path()));
    }

    void cleanupTestCase() { qputenv("TMPDIR", savedTmpDir_); }

    void sizes_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        // A pattern for the one warning after "store <data file>": empty, none.
        QTest::addColumn<QString>("warning");

        const QString mmkv = QStringLiteral(": MMKV warning in ");
        const QString refused = QStringLiteral(" not read: ");
        const auto shortCrc = [&refused](int bytes) {
            return refused + QStringLiteral("%C is %1 bytes, shorter than MMKV's 112-byte meta record").arg(bytes);
        };
        QTest::newRow("healthy store") << int(None) << qint64(0) << true << QString();
        QTest::newRow("header length differs from .crc")
            << int(HeaderLength) << qint64(0) << true
            << mmkv + QStringLiteral(R"(readActualSize: \[gamedata\.dat\] actual size \d+, meta actual size \d+)");
        QTest::newRow(".crc of exactly the meta record") << int(CrcLength) << qint64(112) << true << QString();
        QTest::newRow("data file of exactly the largest size accepted")
            << int(DataLength) << kMaxStoreBytes << true << QString();
        QTest::newRow(".crc of 0 bytes") << int(CrcLength) << qint64(0) << false << shortCrc(0);
        QTest::newRow(".crc of 2 bytes") << int(CrcLength) << qint64(2) << false << shortCrc(2);
        QTest::newRow(".crc of 111 bytes") << int(CrcLength) << qint64(111) << false << shortCrc(111);
        QTest::newRow("data file one byte over the largest size accepted")
            << int(DataLength) << kMaxStoreBytes + 1 << false
            << refused + QStringLiteral("it is %1 bytes, more than the %2 bytes accepted")
                             .arg(kMaxStoreBytes + 1)
                             .arg(kMaxStoreBytes);
    }

    // A store MMKV itself loads is read, including one whose data header
    // length was left behind by a crash (MMKV's warning about it names the
    // store); a .crc shorter than MMKV's meta record or an oversized data file
    // is not read, with a warning saying why, and no copy is left behind.
    void sizes()
    {
        QFETCH(int, change);
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QFETCH(QString, warning);

        QTemporaryDir launcher;
        QVERIFY(WriteStore(launcher.path()));
        QVERIFY(Apply(Change(change), size, launcher.path()));
        LogSession log;

        const std::string got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn");

        QCOMPARE(Bytes(got), read ? LauncherValue() : QByteArray());
        const QStringList warnings = Warnings(log.Finish());
        if (warning.isEmpty()) {
            QCOMPARE(warnings, QStringList());
        } else {
            QCOMPARE(warnings.size(), 1);
            warning.replace(QStringLiteral("%C"), QRegularExpression::escape(CrcPath(launcher.path())));
            const QRegularExpression expected(
                QStringLiteral("^store %1%2$").arg(QRegularExpression::escape(DataPath(launcher.path())), warning));
            QVERIFY2(expected.match(warnings.first()).hasMatch(), qPrintable(warnings.first()));
        }
        QCOMPARE(Leftovers(tempBase_.path()), QStringList());
    }

    void unusableTempFolder_data()
    {
        QTest::addColumn<QString>("kind");

        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("a regular file") << QStringLiteral("file");
        QTest::newRow("read-only") << QStringLiteral("read-only");
    }

    // With the temporary folder unusable the copy goes to <log folder>/tmp, the value comes back and the cause is
    // logged.
    void unusableTempFolder()
    {
        QFETCH(QString, kind);

        QTemporaryDir launcher;
        QTemporaryDir scratch;
        QTemporaryDir logDir;
        QVERIFY(WriteStore(launcher.path()));
        QVERIFY(ShareStore(launcher));
        QVERIFY(MakeOpenDir(scratch) && MakeOpenDir(logDir));
        const QString tmp = scratch.filePath(QStringLiteral("tmp"));
        if (kind == QStringLiteral("file")) {
            QFile file(tmp);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QStringLiteral("read-only")) {
            QVERIFY(QDir().mkdir(tmp));
            QVERIFY(QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
        }
        const QString logFile = logDir.filePath(QStringLiteral("kelvoy.log"));
        const DirectoryState before = DirectoryState::Capture(launcher.path());

        const ReaderRun run = RunReader({QStringLiteral("--log"), logFile, launcher.path(),
                                         QStringLiteral("gamedata.dat"), QStringLiteral("zund_cn")},
                                        tmp);

        QVERIFY2(run.finished && run.exitCode == 0, run.errors.constData());
        QCOMPARE(run.value, LauncherValue());
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList warnings = Warnings(QString::fromUtf8(log.readAll()));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(
            warnings.first().contains(QStringLiteral("private folder for the store copy not made in ") + tmp + ": "),
            qPrintable(warnings.first()));
        QCOMPARE(Entries(logDir.filePath(QStringLiteral("tmp"))), QStringList());
        QVERIFY(DirectoryState::Capture(launcher.path()) == before);
    }

    // When no folder can take the copy (a full disk: no file may grow), the read is empty and each failed write is
    // logged.
    void copyNotWritable()
    {
        QTemporaryDir launcher;
        QTemporaryDir scratch;
        QTemporaryDir logDir;
        QVERIFY(WriteStore(launcher.path()));
        QVERIFY(ShareStore(launcher));
        QVERIFY(MakeOpenDir(scratch) && MakeOpenDir(logDir));
        const QString logFile = logDir.filePath(QStringLiteral("kelvoy.log"));
        // Below the store's 4 KiB, above what the log receives.
        const QString limit = QStringLiteral("3000");

        const ReaderRun run = RunReader({QStringLiteral("--log"), logFile, QStringLiteral("--file-size-limit"), limit,
                                         launcher.path(), QStringLiteral("gamedata.dat"), QStringLiteral("zund_cn")},
                                        scratch.path());

        QVERIFY2(run.finished && run.exitCode == 0, run.errors.constData());
        QCOMPARE(run.value, QByteArray());
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList warnings = Warnings(QString::fromUtf8(log.readAll()));
        QCOMPARE(warnings.size(), 3);
        QVERIFY2(warnings[0].contains(QStringLiteral("store copy not written in ") + scratch.path() + "/veskkv-") &&
                     warnings[0].contains(QStringLiteral("File too large")),
                 qPrintable(warnings[0]));
        QVERIFY2(warnings[1].contains(QStringLiteral("store copy not written in ") + logDir.path() + "/tmp/veskkv-") &&
                     warnings[1].contains(QStringLiteral("File too large")),
                 qPrintable(warnings[1]));
        QVERIFY2(warnings[2].contains(QStringLiteral("no folder could take its private copy")),
                 qPrintable(warnings[2]));
        QCOMPARE(Entries(scratch.path()), QStringList());
        QCOMPARE(Leftovers(logDir.filePath(QStringLiteral("tmp"))), QStringList());
    }

    void unreadableStore_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");

        QTest::newRow("data file") << QStringLiteral("gamedata.dat")
                                   << QStringLiteral("store file %1 not read: Permission denied");
        QTest::newRow(".crc") << QStringLiteral("gamedata.dat.crc")
                              << QStringLiteral("store lock %1 not taken: Permission denied");
    }

    // A store file the user may not read gives an empty value and a warning naming the file and the error.
    void unreadableStore()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);

        QTemporaryDir launcher;
        QTemporaryDir scratch;
        QTemporaryDir logDir;
        QVERIFY(WriteStore(launcher.path()));
        QVERIFY(ShareStore(launcher));
        QVERIFY(MakeOpenDir(scratch) && MakeOpenDir(logDir));
        const QString path = launcher.filePath(file);
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (!IsRoot() && QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files whatever their permissions");
        const QString logFile = logDir.filePath(QStringLiteral("kelvoy.log"));

        const ReaderRun run = RunReader({QStringLiteral("--log"), logFile, launcher.path(),
                                         QStringLiteral("gamedata.dat"), QStringLiteral("zund_cn")},
                                        scratch.path());

        QVERIFY2(run.finished && run.exitCode == 0, run.errors.constData());
        QCOMPARE(run.value, QByteArray());
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList warnings = Warnings(QString::fromUtf8(log.readAll()));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(warning.arg(path)), qPrintable(warnings.first()));
        QCOMPARE(Entries(scratch.path()), QStringList());
    }

    // A lock held by the launcher is waited for its whole bound of 3 s, then the read gives up and says so.
    void heldLockWaitedAndLogged()
    {
        QTemporaryDir launcher;
        QVERIFY(WriteStore(launcher.path()));
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(FixtureWriter::WriterPath(),
                     {QStringLiteral("--hold"), launcher.path(), QStringLiteral("gamedata.dat")});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        LogSession log;

        const std::string got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn");

        const QStringList warnings = Warnings(log.Finish());
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(Bytes(got), QByteArray());
        QCOMPARE(warnings.size(), 1);
        const QRegularExpressionMatch match =
            QRegularExpression(
                QStringLiteral("store %1 not read: its lock %2 stayed held by another process; waited (\\d+) ms")
                    .arg(QRegularExpression::escape(DataPath(launcher.path())),
                         QRegularExpression::escape(CrcPath(launcher.path()))))
                .match(warnings.first());
        QVERIFY2(match.hasMatch(), qPrintable(warnings.first()));
        QVERIFY2(match.captured(1).toInt() >= 3000, qPrintable(match.captured(1)));
        QCOMPARE(Bytes(VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn")), LauncherValue());
    }

    // A stop asked for while the read waits for the lock ends the read empty, without a warning, while the lock is
    // still held.
    void stopEndsLockWait()
    {
        QTemporaryDir launcher;
        QVERIFY(WriteStore(launcher.path()));
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(FixtureWriter::WriterPath(),
                     {QStringLiteral("--hold"), launcher.path(), QStringLiteral("gamedata.dat")});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        LogSession log;

        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::string got = "unset";
        std::thread reader([&] {
            got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn", &stop);
            done = true;
        });
        // The reader's private folder is made before it waits for the lock.
        const auto waiting = [&] { return !Leftovers(tempBase_.path()).isEmpty(); };
        QTRY_VERIFY_WITH_TIMEOUT(waiting() || done, 30000);
        stop = true;
        reader.join();

        const bool stillHeld = holder.state() == QProcess::Running;
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(stillHeld);
        QCOMPARE(Bytes(got), QByteArray());
        QCOMPARE(Warnings(log.Finish()), QStringList());
        QCOMPARE(Leftovers(tempBase_.path()), QStringList());
    }

    // A stop asked for before the read gives an empty value at once, even for a readable store.
    void stopBeforeRead()
    {
        QTemporaryDir launcher;
        QVERIFY(WriteStore(launcher.path()));
        const std::atomic<bool> stop{true};
        LogSession log;

        QCOMPARE(Bytes(VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn", &stop)), QByteArray());
        QCOMPARE(Warnings(log.Finish()), QStringList());
    }

    void staleFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("inLogFolder");
        QTest::addColumn<bool>("removed");

        QTest::newRow("our folder, two minutes old") << "veskkv-Ab12Cd"
                                                     << "dir" << 120 << false << true;
        QTest::newRow("our folder in the log folder's tmp") << "veskkv-Ab12Cd"
                                                            << "dir" << 120 << true << true;
        QTest::newRow("our folder, ten seconds old") << "veskkv-Ab12Cd"
                                                     << "dir" << 10 << false << false;
        QTest::newRow("file named like ours") << "veskkv-Ab12Cd"
                                              << "file" << 120 << false << false;
        QTest::newRow("link named like ours") << "veskkv-Ab12Cd"
                                              << "link" << 120 << false << false;
        QTest::newRow("folder of another user") << "veskkv-Ab12Cd"
                                                << "foreign" << 120 << false << false;
        QTest::newRow("folder of another name") << "veskkvAb12Cd"
                                                << "dir" << 120 << false << false;
    }

    // A read removes our own snapshot folders older than a minute, and nothing else.
    void staleFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, age);
        QFETCH(bool, inLogFolder);
        QFETCH(bool, removed);

        QTemporaryDir launcher;
        QTemporaryDir outside;
        QVERIFY(WriteStore(launcher.path()));
        LogSession log;
        const QString base = inLogFolder ? log.Dir() + QStringLiteral("/tmp") : tempBase_.path();
        QVERIFY(QDir().mkpath(base));
        const QString path = base + QLatin1Char('/') + name;
        // Left by an earlier row that failed half-way.
        QDir(path).removeRecursively();
        QFile::remove(path);
        const QString target = outside.filePath(QStringLiteral("target"));
        if (kind == QStringLiteral("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QStringLiteral("link")) {
            QVERIFY(QDir().mkdir(target));
            QVERIFY(QFile::link(target, path));
        } else {
            QVERIFY(QDir().mkdir(path));
            QFile inside(path + QStringLiteral("/gamedata.dat"));
            QVERIFY(inside.open(QIODevice::WriteOnly));
            if (kind == QStringLiteral("foreign")) {
                if (!IsRoot())
                    QSKIP("giving a folder to another user needs root");
                QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
            }
        }
        QVERIFY(SetAge(path, age));

        QCOMPARE(Bytes(VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn")), LauncherValue());

        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        if (kind == QStringLiteral("link"))
            QVERIFY(QFileInfo::exists(target));
        QCOMPARE(Warnings(log.Finish()), QStringList());
        QDir(path).removeRecursively();
        QFile::remove(path);
    }

    void linkedLogTempFolder_data()
    {
        QTest::addColumn<bool>("tempFolderUsable");

        QTest::newRow("stale folders looked for") << true;
        QTest::newRow("copy needs the log folder's tmp") << false;
    }

    // A link in place of <log folder>/tmp is never followed: our old folder
    // behind it stays, and no copy is made through it.
    void linkedLogTempFolder()
    {
        QFETCH(bool, tempFolderUsable);

        QTemporaryDir launcher;
        QTemporaryDir outside;
        QVERIFY(WriteStore(launcher.path()));
        LogSession log;
        const QString old = outside.filePath(QStringLiteral("veskkv-Ab12Cd"));
        QVERIFY(QDir().mkdir(old));
        QVERIFY(SetAge(old, 120));
        const QString logTmp = log.Dir() + QStringLiteral("/tmp");
        QVERIFY(QFile::link(outside.path(), logTmp));
        if (!tempFolderUsable)
            qputenv("TMPDIR", QFile::encodeName(tempBase_.filePath(QStringLiteral("missing"))));

        const std::string got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn");
        qputenv("TMPDIR", QFile::encodeName(tempBase_.path()));

        QVERIFY(QFileInfo(old).isDir());
        QCOMPARE(Entries(outside.path()), QStringList{QStringLiteral("veskkv-Ab12Cd")});
        QVERIFY(QFileInfo(logTmp).isSymLink());
        const QStringList warnings = Warnings(log.Finish());
        if (tempFolderUsable) {
            QCOMPARE(Bytes(got), LauncherValue());
            QCOMPARE(warnings, QStringList());
        } else {
            QCOMPARE(Bytes(got), QByteArray());
            QVERIFY2(warnings.contains(QStringLiteral("private folder for the store copy not made in ") + logTmp +
                                       QStringLiteral(": exists and is not a directory of this user's")),
                     qPrintable(warnings.join(QLatin1Char('\n'))));
        }
    }
};

QTEST_GUILESS_MAIN(TestKvstoreSnapshot)
#include "test_kvstore_snapshot.moc"
