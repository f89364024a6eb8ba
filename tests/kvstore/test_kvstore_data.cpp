#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "directory_state.h"
#include "fixture_writer.h"
#include "log_manager.h"
#include "store_test_support.h"
#include "veskkv_data.h"

using namespace kelvoy;

// VeskkvData over stores written by another process: values come back whole,
// unreadable ones come back empty, and the private copy does not outlive a read.
class TestKvstoreData : public QObject {
    Q_OBJECT

private:
    static std::string Std(const QString &text) { return text.toUtf8().toStdString(); }
    static std::string Std(const QByteArray &bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

    static QByteArray HighBytes(int size)
    {
        QByteArray bytes(size, '\0');
        QRandomGenerator generator(7);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(128 + generator.bounded(128));
        bytes[size / 2] = char(0x7f);
        return bytes;
    }

    // XORs the byte at offset of file with 0xff.
    static bool FlipByte(const QString &file, qint64 offset)
    {
        QFile f(file);
        char byte = 0;
        if (!f.open(QIODevice::ReadWrite) || !f.seek(offset) || !f.getChar(&byte) || !f.seek(offset))
            return false;
        return f.putChar(char(byte ^ 0xff));
    }

    // Offsets in MMKV 1.3.0's meta record (".crc") of the data's checksum and
    // of the checksum it last confirmed, which MMKV falls back on.
    static constexpr qint64 kCrcDigestOffset = 0;
    static constexpr qint64 kLastConfirmedCrcDigestOffset = 36;

    // The variables that name the temporary folder: TMPDIR on POSIX, TMP and
    // TEMP on Windows.
    static constexpr const char *kTempVariables[] = {"TMPDIR", "TMP", "TEMP"};

    QTemporaryDir tempBase_;
    QList<QByteArray> savedTemp_;

private slots:
    // The private copies go to a temporary folder of the test's own, to see them removed.
    void initTestCase()
    {
        QVERIFY(tempBase_.isValid());
        for (const char *name : kTempVariables) {
            savedTemp_ << qgetenv(name);
            qputenv(name, QDir::toNativeSeparators(tempBase_.path()).toLocal8Bit());
        }
    }

    void cleanupTestCase()
    {
        for (int i = 0; i < savedTemp_.size(); ++i)
            qputenv(kTempVariables[i], savedTemp_.at(i));
    }

    void values_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("absent key") << false << QByteArray() << QByteArray();
        QTest::newRow("zero-length value") << true << QByteArray("") << QByteArray();
        QTest::newRow("one byte") << true << QByteArray("x") << QByteArray("x");
        QTest::newRow("one byte above 127") << true << QByteArray("\xe9") << QByteArray("\xe9");
        QTest::newRow("several kilobytes above 127") << true << HighBytes(6000) << HighBytes(6000);
        const QByteArray withNul("{\"persistentInstallPath\":\"C:/G\"}\0tail", 38);
        QTest::newRow("value holding a NUL") << true << withNul << withNul;
        const QByteArray json("{\"persistentInstallPath\":\"D:\\\\Games\\\\\xe6\xb8\xb8\xe6\x88\x8f\"}");
        QTest::newRow("launcher JSON with UTF-8") << true << json << json;
    }

    // GetDataValue returns a stored value whole and unchanged, and empty when there is none.
    void values()
    {
        QFETCH(bool, stored);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);

        QTemporaryDir launcher;
        QVERIFY(FixtureWriter::Write(launcher.path(), QStringLiteral("gamedata.dat"), "other", "unrelated"));
        if (stored)
            QVERIFY(FixtureWriter::Write(launcher.path(), QStringLiteral("gamedata.dat"), "zund_cn", value));

        const std::string got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn");
        QCOMPARE(QByteArray(got.data(), int(got.size())), expected);
    }

    // A store that does not exist yields empty, and nothing is created for it.
    void missingStoreIsEmpty()
    {
        QTemporaryDir launcher;
        QVERIFY(VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn").empty());
        QVERIFY(VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path() + "/absent"), "zund_cn").empty());
        QCOMPARE(QDir(launcher.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // An id that MMKV would store under a hashed name is not read.
    void idWithSpecialCharacterIsEmpty()
    {
        QTemporaryDir launcher;
        QVERIFY(VeskkvData::GetDataValue("a/b", Std(launcher.path()), "k").empty());
        QCOMPARE(QDir(launcher.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The private copy of the store is removed after every read.
    void privateCopyRemoved()
    {
        QTemporaryDir launcher;
        QVERIFY(FixtureWriter::Write(launcher.path(), QStringLiteral("gamedata.dat"), "zund_cn", "value"));
        QCOMPARE(VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn"), std::string("value"));
        // The launcher's own directory lies in the same temporary folder.
        QCOMPARE(QDir(tempBase_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(launcher.path()).fileName()});
    }

    void damagedStore_data()
    {
        QTest::addColumn<QString>("damage");

        QTest::newRow("missing .crc") << QStringLiteral("no crc");
        QTest::newRow("flipped byte in the value") << QStringLiteral("flipped byte");
        QTest::newRow("failed CRC check") << QStringLiteral("wrong checksums");
        QTest::newRow("empty data file") << QStringLiteral("empty");
        QTest::newRow("random bytes as data file") << QStringLiteral("random");
    }

    // A store MMKV finds damaged reads empty and leaves a warning naming the launcher's store, which stays as it was.
    void damagedStore()
    {
        QFETCH(QString, damage);

        QTemporaryDir launcher;
        QVERIFY(FixtureWriter::Write(launcher.path(), QStringLiteral("gamedata.dat"), "zund_cn",
                                     storetest::LauncherValue()));
        const QString data = storetest::DataPath(launcher.path());
        const QString crc = storetest::CrcPath(launcher.path());
        if (damage == QStringLiteral("no crc")) {
            QVERIFY(QFile::remove(crc));
        } else if (damage == QStringLiteral("flipped byte")) {
            QVERIFY(FlipByte(data, 100));
        } else if (damage == QStringLiteral("wrong checksums")) {
            QVERIFY(FlipByte(crc, kCrcDigestOffset) && FlipByte(crc, kLastConfirmedCrcDigestOffset));
        } else if (damage == QStringLiteral("empty")) {
            QVERIFY(QFile::resize(data, 0));
        } else {
            QFile file(data);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray bytes(4096, '\0');
            QRandomGenerator generator(11);
            for (char &byte : bytes)
                byte = char(generator.bounded(256));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }
        const DirectoryState before = DirectoryState::Capture(launcher.path());
        storetest::LogSession log;

        const std::string got = VeskkvData::GetDataValue("gamedata.dat", Std(launcher.path()), "zund_cn");

        const QStringList warnings = storetest::Warnings(log.Finish());
        QCOMPARE(QByteArray(got.data(), int(got.size())), QByteArray());
        // The store as the tool names it: the folder as given, then the
        // system's separator.
        const QString named = launcher.path() + QDir::separator() + QStringLiteral("gamedata.dat");
        const QRegularExpression namingStore(QStringLiteral("^store %1[ :]").arg(QRegularExpression::escape(named)));
        QVERIFY2(!warnings.filter(namingStore).isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        const DirectoryState after = DirectoryState::Capture(launcher.path());
        QVERIFY2(after == before, qPrintable(after.Describe()));
    }
};

QTEST_GUILESS_MAIN(TestKvstoreData)
#include "test_kvstore_data.moc"
