// The check of one archive part, driven directly: what it decides when the
// file changes under it, how it cuts the file into chunks, read errors and
// the stop flag. Real files in a temporary folder, the real log.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "game_res_part_check.h"
#include "log_capture.h"
#include "verification_fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace kelvoy;

using namespace verification;

namespace {

constexpr int kSize = 20000; // chunks of 8192, 8192 and 3616 bytes
const QString kName = QStringLiteral("tamsbrook_1.0.0_V.zip.004");

enum class Change { None, RenameOver, RewriteInPlace, RewriteKeepingTime, Grow, Truncate, Remove };

// Puts a new file in place of path in one step, as a download that replaces
// a part would. False when the system refuses because path is open: Windows
// (and Wine) refuse unless the file system offers POSIX rename semantics.
bool RenameOver(const QString &fresh, const QString &path)
{
#ifdef _WIN32
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(fresh).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    MOVEFILE_REPLACE_EXISTING))
        return true;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        QTest::qFail("MoveFileExW failed", __FILE__, __LINE__);
    return false;
#else
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0)
        QTest::qFail("rename failed", __FILE__, __LINE__);
    return true;
#endif
}

// "At" a chunk number, or 0: when hashing begins (the part is open, nothing
// read). Sets *refused when the system does not allow the change at that point.
void Apply(Change change, const QString &path, bool *refused)
{
    switch (change) {
    case Change::None:
        break;
    case Change::RenameOver: {
        const QString fresh = path + QStringLiteral(".fresh");
        QVERIFY(WriteFile(fresh, PartBytes(kSize, 99)));
        *refused = !RenameOver(fresh, path);
        break;
    }
    case Change::RewriteInPlace: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(100));
        QVERIFY(file.write("x", 1) == 1);
        break;
    }
    case Change::RewriteKeepingTime: {
        // As a copy that keeps times would leave it: new bytes, the old
        // modification time.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        QVERIFY(file.seek(100));
        QVERIFY(file.write("x", 1) == 1);
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        break;
    }
    case Change::Grow: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("x", 1) == 1);
        break;
    }
    case Change::Truncate:
        QVERIFY(QFile::resize(path, kSize / 2));
        break;
    case Change::Remove:
        QVERIFY(QFile::remove(path));
        break;
    }
}

QStringList Lines(QStringList lines, const QString &path)
{
    for (QString &line : lines)
        line.replace(QStringLiteral("%P"), path);
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestPartCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::Open(); }
    void init()
    {
        dir_.reset(new QTemporaryDir());
        QVERIFY(dir_->isValid());
        LogCapture::Take();
    }

    void changedUnderTheCheck_data();
    void changedUnderTheCheck();
    void chunksAndDigest_data();
    void chunksAndDigest();
    void readErrorKeepsPart();
    void heldWithoutSharingIsKept();
    void stopMidHashKeepsPart();
    void fastMismatchIsConfirmed_data();
    void fastMismatchIsConfirmed();
    void catalogueDigestRead_data();
    void catalogueDigestRead();

private:
    QString PartPath() const { return dir_->filePath(kName); }
    QScopedPointer<QTemporaryDir> dir_;
};

void TestPartCheck::changedUnderTheCheck_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("at");
    QTest::addColumn<PartOutcome>("outcome");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QStringList>("log");

    const QString mismatch = QStringLiteral("warning|%P md5 not match, remove this file");
    const QString changed = QStringLiteral("warning|%P changed while it was checked, not removed");
    const QString grown = QStringLiteral("info|%P size not match, 20001 != 20000");
    const QString shrunk = QStringLiteral("info|%P size not match, 10000 != 20000");

    QTest::newRow("unchanged") << Change::None << 0 << PartOutcome::Removed << false
                               << QStringList{mismatch, QStringLiteral("info|File: %P deleted successfully")};
    QTest::newRow("renamed over when hashing begins")
        << Change::RenameOver << 0 << PartOutcome::Unproven << true << QStringList{mismatch, changed};
    QTest::newRow("renamed over mid-hash")
        << Change::RenameOver << 1 << PartOutcome::Unproven << true << QStringList{mismatch, changed};
    QTest::newRow("renamed over after the last chunk")
        << Change::RenameOver << 3 << PartOutcome::Unproven << true << QStringList{mismatch, changed};
    QTest::newRow("rewritten in place mid-hash")
        << Change::RewriteInPlace << 2 << PartOutcome::Unproven << true << QStringList{mismatch, changed};
    QTest::newRow("rewritten in place mid-hash, modification time put back")
        << Change::RewriteKeepingTime << 2 << PartOutcome::Unproven << true << QStringList{mismatch, changed};
    QTest::newRow("grown when hashing begins")
        << Change::Grow << 0 << PartOutcome::SizeDiffers << true << QStringList{grown};
    QTest::newRow("grown mid-hash") << Change::Grow << 1 << PartOutcome::SizeDiffers << true << QStringList{grown};
    QTest::newRow("grown after the last chunk")
        << Change::Grow << 3 << PartOutcome::SizeDiffers << true << QStringList{grown};
    QTest::newRow("truncated mid-hash") << Change::Truncate << 1 << PartOutcome::SizeDiffers << true
                                        << QStringList{shrunk};
    QTest::newRow("truncated after the last chunk")
        << Change::Truncate << 3 << PartOutcome::SizeDiffers << true << QStringList{shrunk};
    QTest::newRow("removed after the last chunk")
        << Change::Remove << 3 << PartOutcome::Vanished << false
        << QStringList{mismatch, QStringLiteral("warning|%P was gone before it could be removed")};
}

// A corrupt part is deleted only when the file at its path is still the one
// that was read in full at the catalogue's size; whatever changed is kept.
void TestPartCheck::changedUnderTheCheck()
{
    QFETCH(Change, change);
    QFETCH(int, at);
    QFETCH(PartOutcome, outcome);
    QFETCH(bool, kept);
    QFETCH(QStringList, log);

    const QString path = PartPath();
    QVERIFY(WriteFile(path, PartBytes(kSize, 1)));
    // An hour back, so a rewrite within the same clock tick still shows.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const GameResFileInfo row{kName, kSize, UpperMd5(PartBytes(kSize, 2))};

    bool refused = false;
    PartCheckProgress progress;
    progress.hashingBegins = [&]() {
        if (at == 0)
            Apply(change, path, &refused);
    };
    progress.chunkHashed = [&](qint64 chunk, qint64) {
        if (chunk == at)
            Apply(change, path, &refused);
    };
    std::atomic<bool> stop{false};
    const PartOutcome got = CheckGameResPart(row, path, progress, stop);
    if (refused)
        QSKIP("this system does not replace a file that is open; it cannot change under the check this way");
    QCOMPARE(got, outcome);

    QCOMPARE(QFileInfo::exists(path), kept);
    QCOMPARE(LogCapture::Take(), Lines(log, path));
}

void TestPartCheck::chunksAndDigest_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunks");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte") << 1 << 1;
    QTest::newRow("one byte short of a chunk") << 8191 << 1;
    QTest::newRow("one chunk") << 8192 << 1;
    QTest::newRow("one byte over a chunk") << 8193 << 2;
    const int block = int(AloneReadSize());
    QTest::newRow("one read block") << block << block / 8192;
    QTest::newRow("one byte over a read block") << block + 1 << block / 8192 + 1;
    QTest::newRow("1 MiB") << 1024 * 1024 << 128;
    QTest::newRow("one byte over 1 MiB") << 1024 * 1024 + 1 << 129;
    QTest::newRow("3 MiB and a half chunk") << 3 * 1024 * 1024 + 4096 << 385;
}

// An intact part is hashed in 8,192-byte chunks, reported once each and in
// order, whatever the size of the reads underneath; its digest matches.
void TestPartCheck::chunksAndDigest()
{
    QFETCH(int, size);
    QFETCH(int, chunks);
    const QByteArray bytes = PartBytes(size, 3);
    QVERIFY(WriteFile(PartPath(), bytes));

    int begins = 0;
    QList<qint64> seen;
    qint64 total = -1;
    PartCheckProgress progress;
    progress.hashingBegins = [&]() { ++begins; };
    progress.chunkHashed = [&](qint64 chunk, qint64 of) {
        seen << chunk;
        total = of;
    };
    std::atomic<bool> stop{false};
    QCOMPARE(CheckGameResPart({kName, size, UpperMd5(bytes).toLower()}, PartPath(), progress, stop),
             PartOutcome::Matched);

    QCOMPARE(begins, 1);
    QCOMPARE(seen.size(), chunks);
    for (int k = 0; k < seen.size(); ++k)
        QCOMPARE(seen.at(k), qint64(k + 1));
    if (chunks > 0)
        QCOMPARE(total, qint64(chunks));
    QCOMPARE(ReadFile(PartPath()), bytes);
}

// A read error is no proof: the part is kept and "read failed" is logged with
// the system's reason, with no removal attempted.
void TestPartCheck::readErrorKeepsPart()
{
#ifdef __linux__
    // This process's own memory file: a regular file of size 0 whose first
    // read fails, since address 0 is never mapped.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), PartPath()));
    PartCheckProgress progress;
    progress.hashingBegins = []() {};
    progress.chunkHashed = [](qint64, qint64) { QFAIL("no chunk was read"); };
    std::atomic<bool> stop{false};
    QCOMPARE(CheckGameResPart({kName, 0, UpperMd5(QByteArray("x"))}, PartPath(), progress, stop),
             PartOutcome::Unproven);
    QVERIFY(QFileInfo(PartPath()).isSymLink());
    QCOMPARE(LogCapture::Take(),
             QStringList{QStringLiteral("warning|") + PartPath() + QStringLiteral(" read failed: ") +
                         QString::fromLocal8Bit(std::strerror(EIO))});
#else
    QSKIP("needs /proc/self/mem");
#endif
}

// A part another program holds open without sharing (a launcher still
// writing it) cannot be opened: nothing is proven, so it is kept, "open
// failed" with the system's reason, and no removal is attempted.
void TestPartCheck::heldWithoutSharingIsKept()
{
#ifdef _WIN32
    const QByteArray bytes = PartBytes(kSize, 6);
    QVERIFY(WriteFile(PartPath(), bytes));
    const HANDLE held =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(PartPath()).utf16()),
                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    PartCheckProgress progress;
    progress.hashingBegins = []() { QFAIL("the part was opened"); };
    progress.chunkHashed = [](qint64, qint64) {};
    std::atomic<bool> stop{false};
    const PartOutcome got = CheckGameResPart({kName, kSize, UpperMd5(PartBytes(kSize, 7))}, PartPath(), progress, stop);
    CloseHandle(held);

    QCOMPARE(got, PartOutcome::Unproven);
    QCOMPARE(ReadFile(PartPath()), bytes);
    const QStringList lines = LogCapture::Take();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("warning|") + PartPath() + QStringLiteral(" open failed: ")) &&
                 lines.first().size() > PartPath().size() + 22,
             qPrintable(lines.first()));
#else
    QSKIP("POSIX has no sharing modes; a part that cannot be opened is covered by test_repair_game_res");
#endif
}

// A stop found after a chunk ends the check there: the part is kept and
// nothing further is logged or reported.
void TestPartCheck::stopMidHashKeepsPart()
{
    const QByteArray bytes = PartBytes(kSize, 4);
    QVERIFY(WriteFile(PartPath(), bytes));
    std::atomic<bool> stop{false};
    QList<qint64> seen;
    PartCheckProgress progress;
    progress.hashingBegins = []() {};
    progress.chunkHashed = [&](qint64 chunk, qint64) {
        seen << chunk;
        if (chunk == 2)
            stop.store(true);
    };
    QCOMPARE(CheckGameResPart({kName, kSize, UpperMd5(PartBytes(kSize, 5))}, PartPath(), progress, stop),
             PartOutcome::Stopped);
    QCOMPARE(seen, (QList<qint64>{1, 2}));
    QCOMPARE(ReadFile(PartPath()), bytes);
    QCOMPARE(LogCapture::Take(), QStringList());
}

void TestPartCheck::fastMismatchIsConfirmed_data()
{
    QTest::addColumn<QString>("fastPath");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<PartOutcome>("expected");
    // A fast path that gave a wrong digest for a good part costs a second
    // read, never the part.
    QTest::newRow("good part, wrong digest from the lanes")
        << QStringLiteral("avx2 x8") << false << PartOutcome::Matched;
    QTest::newRow("corrupt part, mismatch from the lanes") << QStringLiteral("avx2 x8") << true << PartOutcome::Removed;
    // The system's own digest is not hashed again: it decides.
    QTest::newRow("good part, wrong digest from the system") << QString() << false << PartOutcome::Removed;
}

// A digest from the lanes that differs from the catalogue's is computed again
// with the system MD5 from the same open file, and only that one decides.
void TestPartCheck::fastMismatchIsConfirmed()
{
    QFETCH(QString, fastPath);
    QFETCH(bool, corrupt);
    QFETCH(PartOutcome, expected);
    const QByteArray good = PartBytes(kSize, 21);
    QByteArray onDisk = good;
    if (corrupt)
        onDisk[kSize - 1] = static_cast<char>(onDisk[kSize - 1] ^ 0x01);
    QVERIFY(WriteFile(PartPath(), onDisk));
    const GameResFileInfo row{kName, kSize, UpperMd5(good)};

    OpenedPart part;
    std::string why;
    QVERIFY(OpenPartForHashing(row, PartPath(), part, why));
    QByteArray bytes(kSize, '\0');
    QCOMPARE(part.file.Read(bytes.data(), kSize), qint64(kSize)); // as the hashing thread leaves it: at the end
    HashedPart hashed;
    hashed.first.end = ReadEnd::Complete;
    hashed.first.digest.emplace();
    hashed.first.digest->fill(0x5a); // wrong for either file
    std::atomic<bool> stop{false};

    QCOMPARE(DecideHashedPart(row, PartPath(), part, hashed, fastPath.toStdString(), stop), expected);
    QCOMPARE(QFileInfo::exists(PartPath()), expected != PartOutcome::Removed);
    const QStringList log = LogCapture::Take();
    if (!fastPath.isEmpty())
        QCOMPARE(log.first(), QStringLiteral("info|") + PartPath() + QStringLiteral(" md5 path: ") + fastPath +
                                  QStringLiteral(" found no match; hashing again with the system md5"));
    QVERIFY2(log.contains(QStringLiteral("info|") + PartPath() + QStringLiteral(" md5 path: system md5")),
             qPrintable(log.join(QLatin1Char('\n'))));
}

void TestPartCheck::catalogueDigestRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digest");
    const QString upper = UpperMd5(PartBytes(kSize, 22));
    QTest::newRow("upper case") << upper << true;
    QTest::newRow("lower case") << upper.toLower() << true;
    QTest::newRow("a digit short") << upper.left(31) << false;
    QTest::newRow("a digit more") << upper + QLatin1Char('0') << false;
    QTest::newRow("not a hex digit") << QLatin1Char('g') + upper.mid(1) << false;
    QTest::newRow("a space inside") << upper.left(16) + QLatin1Char(' ') + upper.mid(17) << false;
    QTest::newRow("empty") << QString() << false;
}

// A catalogue's MD5 is read as bytes only when it is 32 hexadecimal digits,
// in either case; a part is matched against it in either case.
void TestPartCheck::catalogueDigestRead()
{
    QFETCH(QString, text);
    QFETCH(bool, digest);
    const std::optional<Md5Bytes> bytes = Md5FromHex(text.toStdString());
    QCOMPARE(bytes.has_value(), digest);
    if (!digest)
        return;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes->data()), 16), QByteArray::fromHex(text.toLatin1()));
    QVERIFY(WriteFile(PartPath(), PartBytes(kSize, 22)));
    const GameResFileInfo row{kName, kSize, text};
    std::atomic<bool> stop{false};
    QCOMPARE(CheckGameResPart(row, PartPath(), PartCheckProgress{[]() {}, [](qint64, qint64) {}}, stop),
             PartOutcome::Matched);
}

QTEST_GUILESS_MAIN(TestPartCheck)
#include "test_part_check.moc"
