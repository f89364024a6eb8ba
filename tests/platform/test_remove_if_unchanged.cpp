// The removal of a file by its identity on POSIX: only the expected file goes,
// whatever another process renames into its place, writes into it or does to
// its folder meanwhile, and nothing of ours is left behind in its folder.
// renameat2() is replaced in this program, so a test can act at the very
// moment the file is moved aside; fstatfs() so a folder can be on any file
// system; inotify_add_watch() so a watch can be blind, as one on a file that
// another host, a FUSE daemon's store or an overlay's layer writes to is.
#include <atomic>
#include <cstdio>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "read_only_file.h"
#include "safe_removal.h"

namespace {

// Run just before and just after the next renameat2() of this program, once.
std::function<void()> g_beforeRename;
std::function<void()> g_afterRename;
// The type fstatfs() reports, when not 0.
long g_fileSystem = 0;
// inotify_add_watch() watches for nothing but the file's deletion.
bool g_blindWatch = false;

} // namespace

extern "C" int fstatfs(int fd, struct statfs *buf)
{
    using Call = int (*)(int, struct statfs *);
    static const Call real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "fstatfs"));
    const int result = real(fd, buf);
    if (result == 0 && g_fileSystem != 0)
        buf->f_type = g_fileSystem;
    return result;
}

extern "C" int inotify_add_watch(int fd, const char *path, uint32_t mask)
{
    using Call = int (*)(int, const char *, uint32_t);
    static const Call real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "inotify_add_watch"));
    return real(fd, path, g_blindWatch ? IN_DELETE_SELF : mask);
}

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    using Rename = int (*)(int, const char *, int, const char *, unsigned int);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
    const std::function<void()> before = std::move(g_beforeRename);
    const std::function<void()> after = std::move(g_afterRename);
    g_beforeRename = nullptr;
    g_afterRename = nullptr;
    if (before)
        before();
    const int result = real(fromDir, from, toDir, to, flags);
    const int error = errno;
    if (after)
        after();
    errno = error;
    return result;
}

namespace {

std::string Std(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The identity of an open file as RemoveIfUnchanged compares it.
kelvoy::FileIdentity IdentityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    kelvoy::FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.index = static_cast<std::uint64_t>(st.st_ino);
    identity.size = st.st_size;
    identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

nlink_t Links(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_nlink : static_cast<nlink_t>(-1);
}

// A new file at path with the given bytes, opened; -1 when path exists.
int Create(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TestRemoveIfUnchanged : public QObject {
    Q_OBJECT

private slots:
    void removesTheFileLeavingNothing();
    void neverRemovesAFileSwappedIn();
    void rewriteWithTimeSetBackAtTheMoveIsKept();
    void keptAsideNamesItsRealFolder();
    void fileSystemsThatMissWritesProveAgain_data();
    void fileSystemsThatMissWritesProveAgain();
    void stopDuringTheRemovalKeepsTheFile_data();
    void stopDuringTheRemovalKeepsTheFile();
    void cleanup();
};

void TestRemoveIfUnchanged::cleanup()
{
    g_fileSystem = 0;
    g_blindWatch = false;
    g_beforeRename = nullptr;
    g_afterRename = nullptr;
}

// The expected file is removed and its folder is left empty: the private
// name it passes through on the way is gone too.
void TestRemoveIfUnchanged::removesTheFileLeavingNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("part.zip.001"));
    const int fd = Create(path, QByteArray(5000, 'c'));
    QVERIFY(fd >= 0);
    const kelvoy::FileIdentity expected = IdentityOf(fd);

    QCOMPARE(int(kelvoy::RemoveIfUnchanged(Std(path), expected).result), int(kelvoy::RemoveResult::Removed));
    QCOMPARE(Links(fd), nlink_t(0));
    ::close(fd);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Another process swaps an intact file into the part's place again and again
// (an atomic exchange of two names, so it never removes anything itself)
// while the corrupt part is removed over and over: the intact file never
// loses its name, and every removal reported took the corrupt file.
void TestRemoveIfUnchanged::neverRemovesAFileSwappedIn()
{
#ifdef RENAME_EXCHANGE
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("part.zip.001"));
    const QString other = dir.filePath(QStringLiteral("intact"));
    const int intact = Create(other, QByteArray(5000, 'i'));
    QVERIFY(intact >= 0);

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(path), b = QFile::encodeName(other);
        while (!done.load())
            ::renameat2(AT_FDCWD, b.constData(), AT_FDCWD, a.constData(), RENAME_EXCHANGE);
    });

    int removed = 0;
    int kept = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int round = 0; round < 20000 && elapsed.elapsed() < 3000; ++round) {
        // A new corrupt file, under whichever of the two names is free.
        int fd = Create(path, QByteArray(5000, 'c'));
        if (fd < 0)
            fd = Create(other, QByteArray(5000, 'c'));
        QVERIFY(fd >= 0);
        for (;;) {
            // Its identity after the last swap that touched it.
            const kelvoy::FileIdentity expected = IdentityOf(fd);
            const kelvoy::Removal removal = kelvoy::RemoveIfUnchanged(Std(path), expected);
            QVERIFY2(removal.result != kelvoy::RemoveResult::KeptAside, removal.keptAs.c_str());
            QVERIFY2(Links(intact) == 1, "the intact file was removed");
            if (removal.result == kelvoy::RemoveResult::Removed) {
                QCOMPARE(Links(fd), nlink_t(0));
                ++removed;
                break;
            }
            ++kept;
            QCOMPARE(Links(fd), nlink_t(1));
        }
        ::close(fd);
    }
    done.store(true);
    swapper.join();

    QVERIFY(Links(intact) == 1);
    ::close(intact);
    QVERIFY(removed > 0);
    qInfo("%d corrupt files removed, %d removals refused because the file had been swapped", removed, kept);
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), 1);
#else
    QSKIP("needs renameat2 with RENAME_EXCHANGE");
#endif
}

// New bytes written into the file, its modification time set back, in the
// instant between its identity check and its move aside: the file is kept
// under its name, rewritten, and nothing private is left.
void TestRemoveIfUnchanged::rewriteWithTimeSetBackAtTheMoveIsKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("part.zip.001"));
    const int fd = Create(path, QByteArray(5000, 'c'));
    QVERIFY(fd >= 0);
    const kelvoy::FileIdentity expected = IdentityOf(fd);
    g_beforeRename = [&] {
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(writer >= 0);
        const std::string good(5000, 'g');
        QCOMPARE(::pwrite(writer, good.data(), good.size(), 0), ssize_t(5000));
        const timespec times[2] = {{0, UTIME_OMIT}, {expected.modified / 1000000000, expected.modified % 1000000000}};
        QCOMPARE(::futimens(writer, times), 0);
        ::close(writer);
        QVERIFY(IdentityOf(fd).SameContent(expected)); // what the old comparison saw
    };

    const kelvoy::Removal removal = kelvoy::RemoveIfUnchanged(Std(path), expected);
    ::close(fd);

    QVERIFY(!g_beforeRename);
    QCOMPARE(int(removal.result), int(kelvoy::RemoveResult::Changed));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray(5000, 'g'));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("part.zip.001")});
}

// The file is changed and its name taken while it is aside, and the link
// through which its folder was named is pointed elsewhere meanwhile: it is
// kept under its private name, and that name is given in the folder that
// really holds it.
void TestRemoveIfUnchanged::keptAsideNamesItsRealFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
    const QString real = QFileInfo(dir.filePath(QStringLiteral("real"))).canonicalFilePath();
    const QString link = dir.filePath(QStringLiteral("game"));
    QVERIFY(QFile::link(real, link));
    const QString path = link + QStringLiteral("/part.zip.001");
    const int fd = Create(path, QByteArray(5000, 'c'));
    QVERIFY(fd >= 0);
    const kelvoy::FileIdentity expected = IdentityOf(fd);
    g_beforeRename = [&] { QCOMPARE(::pwrite(fd, "x", 1, 0), ssize_t(1)); };
    g_afterRename = [&] {
        const int taken = Create(real + QStringLiteral("/part.zip.001"), QByteArray(10, 'n'));
        QVERIFY(taken >= 0);
        ::close(taken);
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("other")), link));
    };

    const kelvoy::Removal removal = kelvoy::RemoveIfUnchanged(Std(path), expected);

    QCOMPARE(int(removal.result), int(kelvoy::RemoveResult::KeptAside));
    const QString keptAs = QString::fromStdString(removal.keptAs);
    QVERIFY2(keptAs.startsWith(real + QStringLiteral("/.part.zip.001.kelvoy-")), qPrintable(keptAs));
    QCOMPARE(Links(fd), nlink_t(1));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(keptAs).constData(), &st), 0);
    QCOMPARE(static_cast<std::uint64_t>(st.st_ino), expected.index);
    ::close(fd);
}

namespace {

constexpr long kExt4 = 0xef53;
constexpr long kFuse = 0x65735546;
constexpr long kOverlay = 0x794c7630;
constexpr long kNfs = 0x6969;
constexpr long kCifs = static_cast<long>(0xff534d42);
constexpr long k9p = 0x01021997;

// The whole file as the removal hands it over.
QByteArray ReadAll(kelvoy::ReadOnlyFile &file)
{
    QByteArray bytes;
    char block[4096];
    for (;;) {
        const std::int64_t got = file.Read(block, sizeof block);
        if (got <= 0)
            return bytes;
        bytes.append(block, static_cast<int>(got));
    }
}

} // namespace

// A corrupt file on a file system whose writes can pass the watch unseen is
// read once more before it goes, and only bytes still corrupt let it go. A
// rewrite to good bytes with the time set back, which the blind watch does
// not see, keeps it under its name.
void TestRemoveIfUnchanged::fileSystemsThatMissWritesProveAgain_data()
{
    QTest::addColumn<long>("fileSystem");
    QTest::addColumn<bool>("confirms"); // a confirmation is offered
    QTest::addColumn<bool>("madeGood"); // rewritten to good bytes as it is moved aside
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("reads"); // how often the confirmation read it

    const int removed = int(kelvoy::RemoveResult::Removed);
    const int unconfirmed = int(kelvoy::RemoveResult::Unconfirmed);
    QTest::newRow("ext4: watched, not read again") << kExt4 << true << false << removed << 0;
    QTest::newRow("fuse, still corrupt") << kFuse << true << false << removed << 1;
    QTest::newRow("fuse, made good") << kFuse << true << true << unconfirmed << 1;
    QTest::newRow("overlayfs, made good") << kOverlay << true << true << unconfirmed << 1;
    QTest::newRow("nfs, made good") << kNfs << true << true << unconfirmed << 1;
    QTest::newRow("cifs, still corrupt") << kCifs << true << false << removed << 1;
    QTest::newRow("9p, made good") << k9p << true << true << unconfirmed << 1;
    QTest::newRow("fuse, nothing to confirm with") << kFuse << false << false << unconfirmed << 0;
}

void TestRemoveIfUnchanged::fileSystemsThatMissWritesProveAgain()
{
    QFETCH(long, fileSystem);
    QFETCH(bool, confirms);
    QFETCH(bool, madeGood);
    QFETCH(int, result);
    QFETCH(int, reads);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("part.zip.001"));
    const QByteArray corrupt(5000, 'c');
    const QByteArray good(5000, 'g');
    const int fd = Create(path, corrupt);
    QVERIFY(fd >= 0);
    const kelvoy::FileIdentity expected = IdentityOf(fd);
    g_fileSystem = fileSystem;
    g_blindWatch = true;
    if (madeGood) {
        g_beforeRename = [&] {
            QCOMPARE(::pwrite(fd, good.constData(), static_cast<size_t>(good.size()), 0), ssize_t(good.size()));
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {expected.modified / 1000000000, expected.modified % 1000000000}};
            QCOMPARE(::futimens(fd, times), 0);
        };
    }
    int read = 0;
    std::string named;
    kelvoy::RemovalGuard guard;
    if (confirms) {
        guard.confirm = [&](kelvoy::ReadOnlyFile &file, const std::string &fileSystemName) {
            ++read;
            named = fileSystemName;
            return ReadAll(file) == corrupt;
        };
    }

    const kelvoy::Removal removal = kelvoy::RemoveIfUnchanged(Std(path), expected, guard);

    QCOMPARE(int(removal.result), result);
    QCOMPARE(read, reads);
    if (reads > 0)
        QVERIFY(!named.empty());
    if (result == int(kelvoy::RemoveResult::Removed)) {
        QCOMPARE(Links(fd), nlink_t(0));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    } else {
        QVERIFY(!removal.error.empty());
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), madeGood ? good : corrupt);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("part.zip.001")});
    }
    ::close(fd);
}

// A stop that comes during the removal, at any of its steps, keeps the file
// under its name, put back when it was already moved aside.
void TestRemoveIfUnchanged::stopDuringTheRemovalKeepsTheFile_data()
{
    QTest::addColumn<long>("fileSystem");
    QTest::addColumn<int>("stopAtCall"); // the stop is found at this reading of the flag (1-based)

    QTest::newRow("before the move aside") << kExt4 << 1;
    QTest::newRow("after the move aside") << kExt4 << 2;
    QTest::newRow("fuse: before the move aside") << kFuse << 1;
    QTest::newRow("fuse: after the move aside") << kFuse << 2;
    QTest::newRow("fuse: during the second read") << kFuse << 3;
    QTest::newRow("fuse: after the second read") << kFuse << 4;
}

void TestRemoveIfUnchanged::stopDuringTheRemovalKeepsTheFile()
{
    QFETCH(long, fileSystem);
    QFETCH(int, stopAtCall);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("part.zip.001"));
    const int fd = Create(path, QByteArray(5000, 'c'));
    QVERIFY(fd >= 0);
    const kelvoy::FileIdentity expected = IdentityOf(fd);
    g_fileSystem = fileSystem;
    int calls = 0;
    kelvoy::RemovalGuard guard;
    guard.stopRequested = [&] { return ++calls >= stopAtCall; };
    // The second read sees the stop as the engine's would: it ends unproven.
    guard.confirm = [&](kelvoy::ReadOnlyFile &, const std::string &) { return !guard.stopRequested(); };

    const kelvoy::Removal removal = kelvoy::RemoveIfUnchanged(Std(path), expected, guard);

    QCOMPARE(int(removal.result), int(kelvoy::RemoveResult::Stopped));
    QCOMPARE(Links(fd), nlink_t(1));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("part.zip.001")});
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestRemoveIfUnchanged)
#include "test_remove_if_unchanged.moc"
