#include "interposed_calls.h"

#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>

namespace {

std::atomic<std::atomic<bool> *> g_stopFlag{nullptr};
std::atomic<dev_t> g_device{0};
std::atomic<ino_t> g_inode{0};
std::atomic<int> g_startsLeft{-1};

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

SlowFile *SlowFileOf(dev_t device, ino_t inode)
{
    const int count = g_slowFiles.load();
    for (int i = 0; i < count; ++i) {
        if (g_slow[i].device == device && g_slow[i].inode == inode)
            return &g_slow[i];
    }
    return nullptr;
}

template <typename Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

namespace interposed {

void StopAtEndOf(const QString &path, std::atomic<bool> *flag)
{
    struct stat st {};
    if (flag && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        g_device.store(st.st_dev);
        g_inode.store(st.st_ino);
    }
    g_stopFlag.store(flag);
}

void FailThreadStartsAfter(int starts)
{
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
            g_slowPaths.append(file.first);
            ++count;
        }
    }
    g_slowFiles.store(count);
}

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

qint64 LargestReadOf(const QString &path)
{
    const int i = g_slowPaths.indexOf(path);
    return i < 0 ? -1 : g_slow[i].largest.load();
}

} // namespace interposed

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

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const Read real = Next<Read>("read");
    SlowFile *slow = nullptr;
    if (g_slowFiles.load() > 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (slow = SlowFileOf(st.st_dev, st.st_ino)) != nullptr && slow->microseconds > 0)
            ::usleep(static_cast<useconds_t>(slow->microseconds));
    }
    if (slow) {
        qint64 largest = slow->largest.load();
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
        if (::fstat(fd, &st) == 0 && st.st_dev == g_device.load() && st.st_ino == g_inode.load() &&
            g_stopFlag.compare_exchange_strong(flag, nullptr))
            flag->store(true);
    }
    return got;
}

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument)
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create real = Next<Create>("pthread_create");
    int left = g_startsLeft.load();
    while (left >= 0) {
        if (left == 0)
            return EAGAIN;
        if (g_startsLeft.compare_exchange_weak(left, left - 1))
            break;
    }
    return real(thread, attributes, start, argument);
}
