// The removal of a file by its identity on POSIX: only the expected file goes,
// whatever another process renames into its place, writes into it or does to
// its folder meanwhile, and nothing of ours is left behind in its folder.
// renameat2() is replaced in this program, so a test can act at the very
// moment the file is moved aside.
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
#include <sys/stat.h>
#include <unistd.h>

#include "read_only_file.h"

namespace {

// Run just before and just after the next renameat2() of this program, once.
std::function<void()> g_beforeRename;
std::function<void()> g_afterRename;

} // namespace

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
};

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

QTEST_GUILESS_MAIN(TestRemoveIfUnchanged)
#include "test_remove_if_unchanged.moc"
