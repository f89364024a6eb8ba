/*
 * Defines system library functions and operator new in the test program itself, so calls that
 * resolve to these names arrive here first and go on to the real function through Next, or to
 * malloc and free. The functions in namespace interposed set atomics that the replacements read on
 * whatever thread makes the call. Files are recognised by device and inode, because read() and
 * posix_fadvise() get only a descriptor. Where a fault needs several values, the one that arms it
 * is stored last.
 */
#include "interposed_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>

namespace {

std::atomic<std::atomic<bool> *> g_stopFlag{nullptr};
std::atomic<dev_t> g_device{0};
std::atomic<ino_t> g_inode{0};
// Negative means disarmed; zero is armed and makes the next start fail.
std::atomic<int> g_startsLeft{-1};
std::atomic<std::size_t> g_failFrom{0};
std::atomic<pthread_t> g_spared{};
std::atomic<long> g_fileSystem{0};
std::atomic<int> g_startError{EAGAIN};
// Zero is a valid report, a full drive, so disarmed has to be a negative value.
std::atomic<qint64> g_freeSpace{-1};
// Set while no call looks (the test arms them between runs): the name whose
// renames fail, and the file whose reads fail, each with its error.
char g_refusedName[256] = {};
std::atomic<int> g_refusal{0};
std::atomic<dev_t> g_failDevice{0};
std::atomic<ino_t> g_failInode{0};
std::atomic<int> g_readError{0};

const char *LastComponent(const char *path)
{
    const char *slash = ::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The files SlowReadsOf arms: set while no read() looks (the test arms them
// between runs); `slowFiles` is stored last and cleared first.
struct SlowFile {
    dev_t device = 0;
    ino_t inode = 0;
    int microseconds = 0;
    std::atomic<qint64> bytes{0};
    std::atomic<int> hints{0};
    std::atomic<qint64> largest{0}; // the largest count a read() asked for
};
SlowFile g_slow[16];
QStringList g_slowPaths; // the test's thread only
std::atomic<int> g_slowFiles{0};

// Looks only at the first g_slowFiles entries. SlowReadsOf raises that count after filling them,
// so an entry found here is complete.
SlowFile *SlowFileOf(dev_t device, ino_t inode)
{
    const int count = g_slowFiles.load();
    for (int i = 0; i < count; ++i) {
        if (g_slow[i].device == device && g_slow[i].inode == inode)
            return &g_slow[i];
    }
    return nullptr;
}

// RTLD_NEXT finds the next definition of name after this program's own; a plain call would come
// back to the replacement and recurse. The callers keep the result in a static, so the lookup is
// done once per function.
template <typename Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

namespace interposed {

// The path is resolved to device and inode now, so the file must already exist when the test arms
// this.
void StopAtEndOf(const QString &path, std::atomic<bool> *flag)
{
    struct stat st {};
    if (flag && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        g_device.store(st.st_dev);
        g_inode.store(st.st_ino);
    }
    g_stopFlag.store(flag);
}

void FailThreadStartsAfter(int starts, int error)
{
    g_startError.store(error);
    g_startsLeft.store(starts);
}

void SlowReadsOf(const QList<QPair<QString, int>> &files)
{
    g_slowFiles.store(0);
    g_slowPaths.clear();
    int count = 0;
    for (const auto &file : files) {
        struct stat st {};
        if (count < 16 && ::stat(QFile::encodeName(file.first).constData(), &st) == 0) {
            g_slow[count].device = st.st_dev;
            g_slow[count].inode = st.st_ino;
            g_slow[count].microseconds = file.second;
            g_slow[count].bytes.store(0);
            g_slow[count].hints.store(0);
            g_slow[count].largest.store(0);
            // Appended only together with a filled entry, so a path's index here is also its index
            // in g_slow. Files that cannot be found take up no slot.
            g_slowPaths.append(file.first);
            ++count;
        }
    }
    g_slowFiles.store(count);
}

// Looks the path up by its text, not by stat, which is why it still answers after the file is
// gone; -1 means the path was not armed.
qint64 BytesReadOf(const QString &path)
{
    const int i = g_slowPaths.indexOf(path);
    return i < 0 ? -1 : g_slow[i].bytes.load();
}

int HintsOf(const QString &path)
{
    const int i = g_slowPaths.indexOf(path);
    return i < 0 ? -1 : g_slow[i].hints.load();
}

// Spares the calling thread, so the test's own large allocations still succeed while the other
// threads' fail.
void FailLargeAllocationsElsewhere(std::size_t bytes)
{
    g_spared.store(::pthread_self());
    g_failFrom.store(bytes);
}

void ReportFileSystem(long type)
{
    g_fileSystem.store(type);
}

void RefuseRenamesOf(const QString &name, int error)
{
    // Disarmed before the name is rewritten and armed again after it. The cut to 255 bytes keeps a
    // terminating zero in the buffer for strcmp.
    g_refusal.store(0);
    const QByteArray bytes = QFile::encodeName(name).left(static_cast<int>(sizeof g_refusedName) - 1);
    std::memset(g_refusedName, 0, sizeof g_refusedName);
    std::memcpy(g_refusedName, bytes.constData(), static_cast<size_t>(bytes.size()));
    g_refusal.store(name.isEmpty() ? 0 : error);
}

void FailReadsOf(const QString &path, int error)
{
    g_readError.store(0);
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    g_failDevice.store(st.st_dev);
    g_failInode.store(st.st_ino);
    g_readError.store(error);
}

void ReportFreeSpace(qint64 bytes)
{
    g_freeSpace.store(bytes);
}

qint64 LargestReadOf(const QString &path)
{
    const int i = g_slowPaths.indexOf(path);
    return i < 0 ? -1 : g_slow[i].largest.load();
}

} // namespace interposed

// The default operator new[] calls this one, so arrays are covered too. The size is tested before
// the thread, and at the limit itself: with 1000 armed, 999 bytes pass and 1000 throw.
void *operator new(std::size_t size)
{
    const std::size_t from = g_failFrom.load(std::memory_order_relaxed);
    if (from != 0 && size >= from && !::pthread_equal(::pthread_self(), g_spared.load()))
        throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// Replaced along with operator new: memory that came from malloc must go back through free.
void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

extern "C" int fstatfs(int fd, struct statfs *buf)
{
    using Call = int (*)(int, struct statfs *);
    static const Call real = Next<Call>("fstatfs");
    const int result = real(fd, buf);
    const long type = g_fileSystem.load();
    if (result == 0 && type != 0)
        buf->f_type = type;
    return result;
}

// Only counts the read-ahead hints for files armed by SlowReadsOf; the advice itself is passed on
// unchanged.
extern "C" int posix_fadvise(int fd, off_t offset, off_t length, int advice)
{
    using Advise = int (*)(int, off_t, off_t, int);
    static const Advise real = Next<Advise>("posix_fadvise");
    if (advice == POSIX_FADV_WILLNEED && g_slowFiles.load() > 0) {
        struct stat st {};
        SlowFile *file = nullptr;
        if (::fstat(fd, &st) == 0 && (file = SlowFileOf(st.st_dev, st.st_ino)) != nullptr)
            file->hints.fetch_add(1);
    }
    return real(fd, offset, length, advice);
}

// The order matters: the delay comes first, then the armed error, then the bookkeeping around the
// real read. A read failed on purpose therefore still sleeps, but adds nothing to the byte count
// or the largest count.
extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const Read real = Next<Read>("read");
    SlowFile *slow = nullptr;
    if (g_slowFiles.load() > 0) {
        struct stat st {};
        // slow is set even when the delay is 0, so such a file is counted without sleeping.
        if (::fstat(fd, &st) == 0 && (slow = SlowFileOf(st.st_dev, st.st_ino)) != nullptr && slow->microseconds > 0)
            ::usleep(static_cast<useconds_t>(slow->microseconds));
    }
    const int readError = g_readError.load();
    if (readError != 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_dev == g_failDevice.load() && st.st_ino == g_failInode.load()) {
            errno = readError;
            return -1;
        }
    }
    if (slow) {
        qint64 largest = slow->largest.load();
        // Raises the maximum without a lock. A failed exchange reloads largest, so the loop ends
        // once this count is stored or another thread has stored one at least as large.
        while (static_cast<qint64>(count) > largest &&
               !slow->largest.compare_exchange_weak(largest, static_cast<qint64>(count))) {
        }
    }
    const ssize_t got = real(fd, buffer, count);
    if (slow && got > 0)
        slow->bytes.fetch_add(got);
    std::atomic<bool> *flag = g_stopFlag.load();
    if (got == 0 && flag) {
        struct stat st {};
        // The exchange clears g_stopFlag, so when several threads reach the end together only one
        // of them sets the flag.
        if (::fstat(fd, &st) == 0 && st.st_dev == g_device.load() && st.st_ino == g_inode.load() &&
            g_stopFlag.compare_exchange_strong(flag, nullptr))
            flag->store(true);
    }
    return got;
}

// Counts down the starts still allowed. With 2 armed, two calls take the count to 1 and 0; the
// third fails and leaves it at 0, so later ones fail too until it is armed again. The error is the
// return value, since pthread_create does not report through errno.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument)
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create real = Next<Create>("pthread_create");
    int left = g_startsLeft.load();
    while (left >= 0) {
        if (left == 0)
            return g_startError.load();
        if (g_startsLeft.compare_exchange_weak(left, left - 1))
            break;
    }
    return real(thread, attributes, start, argument);
}

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    using Rename = int (*)(int, const char *, int, const char *, unsigned int);
    static const Rename real = Next<Rename>("renameat2");
    const int error = g_refusal.load();
    // Only the source name is compared; a rename onto the refused name passes.
    if (error != 0 && std::strcmp(LastComponent(from), g_refusedName) == 0) {
        errno = error;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}

namespace {

// Free space is a block count times f_frsize, so a block size of 1 lets the count be the bytes
// themselves: 5000 armed reads as 5000 times 1. A template, because both statvfs structures need
// it.
template <typename Stat>
void ReportFree(Stat *buf)
{
    const qint64 bytes = g_freeSpace.load();
    if (bytes >= 0) {
        buf->f_frsize = 1;
        buf->f_bsize = 1;
        buf->f_bavail = static_cast<decltype(buf->f_bavail)>(bytes);
        buf->f_bfree = static_cast<decltype(buf->f_bfree)>(bytes);
    }
}

} // namespace

extern "C" int statvfs(const char *path, struct statvfs *buf)
{
    using Call = int (*)(const char *, struct statvfs *);
    static const Call real = Next<Call>("statvfs");
    const int result = real(path, buf);
    if (result == 0)
        ReportFree(buf);
    return result;
}

// Code built with 64-bit file offsets may call this name instead of statvfs, so both report the
// same figure.
extern "C" int statvfs64(const char *path, struct statvfs64 *buf)
{
    using Call = int (*)(const char *, struct statvfs64 *);
    static const Call real = Next<Call>("statvfs64");
    const int result = real(path, buf);
    if (result == 0)
        ReportFree(buf);
    return result;
}
