#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include "store_test_support.h"
#include "veskkv_data.h"

using namespace kelvoy;

using namespace storetest;

// The Linux reader against a launcher running under Wine: the Windows store
// writer (win_store_writer.exe, MMKV 1.3.0 built for Windows) holds MMKV's
// exclusive LockFileEx on byte 0 of the store's .crc, and the reader must see
// it. Needs the Windows test build and Wine: the Windows test stage runs this
// program with KELVOY_WIN_STORE_WRITER (the .exe) and KELVOY_WINE (the Wine
// loader) set, in its own Wine prefix; without them it is skipped.
class TestKvstoreWineLock : public QObject {
    Q_OBJECT

private:
    static QString Writer() { return qEnvironmentVariable("KELVOY_WIN_STORE_WRITER"); }
    static QString Wine() { return qEnvironmentVariable("KELVOY_WINE"); }

    // The Windows name of a Unix path: Wine's drive Z: is the Unix root.
    static QString WindowsPath(const QString &unixPath)
    {
        return QStringLiteral("Z:") + QDir::toNativeSeparators(unixPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }

    // Starts the Windows writer holding the store's lock; true once it says so.
    bool StartHolder(QProcess &holder, const QString &dir)
    {
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(Wine(),
                     {Writer(), QStringLiteral("hold-stdio"), WindowsPath(dir), QStringLiteral("gamedata.dat")});
        if (!holder.waitForStarted(60000))
            return false;
        while (!holder.canReadLine()) {
            if (!holder.waitForReadyRead(60000))
                return false;
        }
        return holder.readLine().trimmed() == QByteArray("locked");
    }

    static bool EndHolder(QProcess &holder)
    {
        holder.closeWriteChannel();
        return holder.waitForFinished(60000) && holder.exitStatus() == QProcess::NormalExit && holder.exitCode() == 0;
    }

    // Our snapshot folders in dir.
    static QStringList Leftovers(const QString &dir)
    {
        return QDir(dir).entryList({QStringLiteral("veskkv-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    static QByteArray Value() { return QByteArrayLiteral("{\"persistentInstallPath\":\"C:\\\\Games\\\\Zund\"}"); }

    QTemporaryDir tempBase_;
    QByteArray savedTmpDir_;
    QTemporaryDir launcher_;

private slots:
    // The store is written by the Windows writer under Wine, as the launcher writes it.
    void initTestCase()
    {
        if (Writer().isEmpty() || Wine().isEmpty())
            QSKIP("needs KELVOY_WIN_STORE_WRITER and KELVOY_WINE: run by the Windows test stage "
                  "(bash scripts/test.sh windows) after the Linux build");
        QVERIFY2(QFile::exists(Writer()), qPrintable(Writer()));
        QVERIFY(tempBase_.isValid() && launcher_.isValid());
        savedTmpDir_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tempBase_.path()));

        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(Wine(),
                     {Writer(), QStringLiteral("write"), WindowsPath(launcher_.path()), QStringLiteral("gamedata.dat"),
                      QStringLiteral("zund_cn"), QString::fromLatin1(Value().toHex())});
        QVERIFY(writer.waitForFinished(120000));
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(Bytes(VeskkvData::GetDataValue("gamedata.dat", Std(launcher_.path()), "zund_cn")), Value());
    }

    void cleanupTestCase() { qputenv("TMPDIR", savedTmpDir_); }

    // While the Windows writer holds its lock, the Linux reader waits its whole bound and gets nothing.
    void heldLockMakesReaderWait()
    {
        QProcess holder;
        QVERIFY(StartHolder(holder, launcher_.path()));
        LogSession log;

        const std::string got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher_.path()), "zund_cn");

        const QStringList warnings = Warnings(log.Finish());
        QVERIFY(EndHolder(holder));
        QCOMPARE(Bytes(got), QByteArray());
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("stayed held by another process; waited \\d+ ms"))
                     .match(warnings.first())
                     .hasMatch(),
                 qPrintable(warnings.first()));
    }

    // A read waiting for the Windows writer's lock goes on and returns the value once the writer releases it.
    void readerProceedsAfterRelease()
    {
        QProcess holder;
        QVERIFY(StartHolder(holder, launcher_.path()));

        std::atomic<bool> done{false};
        std::string got;
        std::thread reader([&] {
            got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher_.path()), "zund_cn");
            done = true;
        });
        // The reader's private folder is made before it waits for the lock.
        QTRY_VERIFY_WITH_TIMEOUT(!Leftovers(tempBase_.path()).isEmpty() || done, 30000);
        const bool waitedForLock = !done;
        const bool released = EndHolder(holder);
        reader.join();

        QVERIFY(waitedForLock);
        QVERIFY(released);
        QCOMPARE(Bytes(got), Value());
        QCOMPARE(Leftovers(tempBase_.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestKvstoreWineLock)
#include "test_kvstore_wine_lock.moc"
