#include "interposed_calls.h"

#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

std::atomic<std::atomic<bool> *> g_stopFlag{nullptr};
std::atomic<dev_t> g_device{0};
std::atomic<ino_t> g_inode{0};
std::atomic<int> g_startsLeft{-1};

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

} // namespace interposed

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const Read real = Next<Read>("read");
    const ssize_t got = real(fd, buffer, count);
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
