// Preloaded into the tool under test (LD_PRELOAD): pthread_create() fails
// with EAGAIN, as at a process's thread limit, for the thread of a QThread
// whose class is KELVOY_E2E_REFUSE_QTHREAD (its meta-object's class name) and
// for a thread asked for by a library whose file name contains
// KELVOY_E2E_REFUSE_THREAD_OF (found on the call stack: the log's thread is
// spdlog's). Every other thread starts. Linux only.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <QThread>

namespace {

// QThread::start(Priority), which passes its QThread to pthread_create.
bool CalledByQThreadStart(void *returnAddress)
{
    Dl_info info{};
    return ::dladdr(returnAddress, &info) != 0 && info.dli_sname &&
           std::strcmp(info.dli_sname, "_ZN7QThread5startENS_8PriorityE") == 0;
}

bool LibraryOnStack(const char *name)
{
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        if (::dladdr(frames[i], &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, name))
            return true;
    }
    return false;
}

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument)
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const char *qthread = std::getenv("KELVOY_E2E_REFUSE_QTHREAD");
    if (qthread && *qthread && CalledByQThreadStart(__builtin_return_address(0)) &&
        std::strcmp(static_cast<QThread *>(argument)->metaObject()->className(), qthread) == 0)
        return EAGAIN;
    const char *library = std::getenv("KELVOY_E2E_REFUSE_THREAD_OF");
    if (library && *library && LibraryOnStack(library))
        return EAGAIN;
    return real(thread, attributes, start, argument);
}
