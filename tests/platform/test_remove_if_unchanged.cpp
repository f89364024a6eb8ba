// The removal of a file by its identity on POSIX: only the expected file goes,
// whatever another process renames into its place meanwhile, and nothing of
// ours is left behind in its folder.
#include <atomic>
#include <cstdio>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "read_only_file.h"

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

QTEST_GUILESS_MAIN(TestRemoveIfUnchanged)
#include "test_remove_if_unchanged.moc"
