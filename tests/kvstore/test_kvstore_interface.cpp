/*
 * Checks the result codes and handle rules of the veskkv C functions against real store files in
 * temporary directories. The fixture store is written and the library initialized once, before the
 * other slots run, and most of them then open that same store. Because opens of one store are
 * counted, a slot that left its handle open would change what later slots see after their own
 * close. The table-driven slot pairs operations with open, null and closed handles, while the
 * remaining slots cover round trips, shared handles, short buffers and the default id.
 */
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "fixture_writer.h"
#include "veskkv.h"

// The key-value C interface over stores written by another process: result
// codes, the handle registry and partial reads.
class TestKvstoreInterface : public QObject {
    Q_OBJECT

private:
    // SizeNullOut is the same call as SizeOf but with a null output pointer. The test table stores
    // these as int, which needs no metatype registration.
    enum Operation { SizeOf, SizeNullOut, Read, Write };

    // Lives as long as the test object, so the store in it is shared by the slots that use Open();
    // the directory is deleted with the object.
    QTemporaryDir root_;
    const QByteArray id_ = QByteArrayLiteral("gamedata.dat");
    const QByteArray key_ = QByteArrayLiteral("zund_global");
    const QByteArray value_ = QByteArrayLiteral("{\"persistentInstallPath\":\"D:/Games/Zund\"}");

    QByteArray Root() const { return root_.path().toUtf8(); }

    // A null id, the default argument, selects id_; an empty but non-null one would be passed on
    // as "". The temporary from Root() lives until the call returns.
    veskkv_handle Open(const QByteArray &id = QByteArray()) const
    {
        return veskkv_open(id.isNull() ? id_.constData() : id.constData(), "", Root().constData(), true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        // The store has to exist before the first Open(), as the later slots expect to find key_
        // in it.
        QVERIFY(FixtureWriter::Write(root_.path(), QString::fromUtf8(id_), key_, value_));
        QVERIFY(veskkv_initialize(Root().constData(), VESKKV_LOG_ERROR, nullptr));
    }

    // Preparation with an empty root directory reports false.
    void initializeEmptyRootFails()
    {
        // These refused calls come after the successful one in initTestCase, and the slots that
        // follow still have to open stores.
        QVERIFY(!veskkv_initialize("", VESKKV_LOG_ERROR, nullptr));
        QVERIFY(!veskkv_initialize(nullptr, VESKKV_LOG_ERROR, nullptr));
    }

    void codes_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("handleKind");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("code");

        QTest::newRow("size, absent key") << int(SizeOf) << "open" << QByteArray("nope") << int(VESKKV_NO_KEY);
        // A default-constructed QByteArray is null, which codes() turns into a null key pointer.
        QTest::newRow("size, null key") << int(SizeOf) << "open" << QByteArray() << int(VESKKV_NO_KEY);
        QTest::newRow("size, present key") << int(SizeOf) << "open" << key_ << int(VESKKV_OK);
        QTest::newRow("size, null size pointer, present key")
            << int(SizeNullOut) << "open" << key_ << int(VESKKV_NULL_SIZE);
        // With both faults present the missing key wins, so VESKKV_NULL_SIZE is expected only for
        // a key that exists.
        QTest::newRow("size, null size pointer, absent key")
            << int(SizeNullOut) << "open" << QByteArray("nope") << int(VESKKV_NO_KEY);
        QTest::newRow("size, null handle") << int(SizeOf) << "null" << key_ << int(VESKKV_BAD_HANDLE);
        QTest::newRow("size, closed handle") << int(SizeOf) << "closed" << key_ << int(VESKKV_BAD_HANDLE);
        QTest::newRow("read, absent key") << int(Read) << "open" << QByteArray("nope") << int(VESKKV_NO_KEY);
        QTest::newRow("read, null key") << int(Read) << "open" << QByteArray() << int(VESKKV_NO_KEY);
        QTest::newRow("read, present key") << int(Read) << "open" << key_ << int(VESKKV_OK);
        QTest::newRow("read, null handle") << int(Read) << "null" << key_ << int(VESKKV_BAD_HANDLE);
        QTest::newRow("read, closed handle") << int(Read) << "closed" << key_ << int(VESKKV_BAD_HANDLE);
        // Adds a key to the shared store but leaves key_ untouched, so later slots still find
        // value_.
        QTest::newRow("write") << int(Write) << "open" << QByteArray("written") << int(VESKKV_OK);
        QTest::newRow("write, null key") << int(Write) << "open" << QByteArray() << int(VESKKV_NO_KEY);
        QTest::newRow("write, null handle") << int(Write) << "null" << QByteArray("written") << int(VESKKV_BAD_HANDLE);
        QTest::newRow("write, closed handle")
            << int(Write) << "closed" << QByteArray("written") << int(VESKKV_BAD_HANDLE);
    }

    // Each operation returns the documented code for its case.
    void codes()
    {
        QFETCH(int, operation);
        QFETCH(QString, handleKind);
        QFETCH(QByteArray, key);
        QFETCH(int, code);

        veskkv_handle handle = nullptr;
        if (handleKind != QLatin1String("null")) {
            handle = Open();
            QVERIFY(handle);
        }
        // The pointer is kept after closing, so the operation below receives a stale handle. This
        // works only if no other open of the store is outstanding.
        if (handleKind == QLatin1String("closed"))
            veskkv_close(handle);

        // constData() of a null QByteArray points to an empty string, so the null key has to be
        // passed explicitly.
        const char *keyText = key.isNull() ? nullptr : key.constData();
        uint64_t size = 0;
        char buffer[256] = {};
        uint64_t written = 0;
        const QByteArray data("bytes");
        int32_t result = -1;
        switch (operation) {
        case SizeOf:
            result = veskkv_value_size(handle, keyText, &size);
            break;
        case SizeNullOut:
            result = veskkv_value_size(handle, keyText, nullptr);
            break;
        case Read:
            result = veskkv_read_bytes(handle, keyText, buffer, sizeof buffer, &written);
            break;
        case Write:
            result = veskkv_write_bytes(handle, keyText, data.constData(), uint64_t(data.size()));
            break;
        }
        // Closed before the comparison because a failing QCOMPARE returns at once, and the leaked
        // open would keep the "closed" rows' handle valid.
        if (handleKind == QLatin1String("open"))
            veskkv_close(handle);
        QCOMPARE(result, code);
    }

    // A written value reads back whole through the same interface.
    void writeThenRead()
    {
        QTemporaryDir dir;
        const QByteArray root = dir.path().toUtf8();
        veskkv_handle handle = veskkv_open("written.dat", nullptr, root.constData(), true);
        QVERIFY(handle);
        // The explicit length is needed because the first byte is zero. Ten bytes are the nine
        // characters plus the literal's terminating zero, so the round trip covers zeros at both
        // ends and a non-ASCII byte.
        const QByteArray data("\x00\x01\xff value", 10);
        QCOMPARE(veskkv_write_bytes(handle, "k", data.constData(), uint64_t(data.size())), int32_t(VESKKV_OK));
        uint64_t size = 0;
        QCOMPARE(veskkv_value_size(handle, "k", &size), int32_t(VESKKV_OK));
        QCOMPARE(size, uint64_t(data.size()));
        QByteArray back(int(size), '\0');
        // The count of bytes written is optional here: null is passed and the read must still
        // succeed.
        QCOMPARE(veskkv_read_bytes(handle, "k", back.data(), size, nullptr), int32_t(VESKKV_OK));
        QCOMPARE(back, data);
        veskkv_close(handle);
    }

    // Opening one store twice yields one handle counted twice; it works until the second close.
    void openTwiceSharesHandle()
    {
        veskkv_handle first = Open();
        veskkv_handle second = Open();
        QVERIFY(first);
        QCOMPARE(second, first);

        veskkv_close(first);
        uint64_t size = 0;
        // One of the two opens remains, so the handle must still answer.
        QCOMPARE(veskkv_value_size(first, key_.constData(), &size), int32_t(VESKKV_OK));
        QCOMPARE(size, uint64_t(value_.size()));

        veskkv_close(first);
        // The count has reached zero; size, read and write must each reject the same stale
        // pointer.
        QCOMPARE(veskkv_value_size(first, key_.constData(), &size), int32_t(VESKKV_BAD_HANDLE));
        char buffer[8];
        QCOMPARE(veskkv_read_bytes(first, key_.constData(), buffer, sizeof buffer, nullptr),
                 int32_t(VESKKV_BAD_HANDLE));
        QCOMPARE(veskkv_write_bytes(first, "x", "y", 1), int32_t(VESKKV_BAD_HANDLE));
    }

    // Closing a handle that is not open, null included, does nothing.
    void closeUnknownHandleIgnored()
    {
        veskkv_close(nullptr);
        // A valid address that was never returned by veskkv_open.
        int local = 0;
        veskkv_close(&local);
        veskkv_handle handle = Open();
        QVERIFY(handle);
        uint64_t size = 0;
        QCOMPARE(veskkv_value_size(handle, key_.constData(), &size), int32_t(VESKKV_OK));
        veskkv_close(handle);
    }

    // A capacity smaller than the value copies exactly that many bytes and succeeds.
    void readWithSmallCapacity()
    {
        veskkv_handle handle = Open();
        QVERIFY(handle);
        // The 64 bytes exceed the 41-byte value, so copying past the capacity of 5 would overwrite
        // some of the 59 trailing '#' characters.
        QByteArray buffer(64, '#');
        // A starting value that differs from 5 shows that the call really sets the count.
        uint64_t written = 999;
        QCOMPARE(veskkv_read_bytes(handle, key_.constData(), buffer.data(), 5, &written), int32_t(VESKKV_OK));
        veskkv_close(handle);
        QCOMPARE(written, uint64_t(5));
        QCOMPARE(buffer.left(5), value_.left(5));
        QCOMPARE(buffer.mid(5), QByteArray(59, '#'));
    }

    // An empty or null id opens the store "veskkv.default".
    void emptyIdOpensDefault()
    {
        QTemporaryDir dir;
        QVERIFY(FixtureWriter::Write(dir.path(), QStringLiteral("veskkv.default"), "k", "default store"));
        const QByteArray root = dir.path().toUtf8();
        // The cast gives both list elements the type const char *; a bare nullptr would break the
        // deduction.
        for (const char *id : {"", static_cast<const char *>(nullptr)}) {
            veskkv_handle handle = veskkv_open(id, nullptr, root.constData(), true);
            QVERIFY(handle);
            char buffer[32] = {};
            uint64_t written = 0;
            QCOMPARE(veskkv_read_bytes(handle, "k", buffer, sizeof buffer, &written), int32_t(VESKKV_OK));
            veskkv_close(handle);
            QCOMPARE(QByteArray(buffer, int(written)), QByteArray("default store"));
        }
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("veskkv.default"))));
    }
};

// Runs the slots under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestKvstoreInterface)
#include "test_kvstore_interface.moc"
