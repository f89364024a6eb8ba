// Preloaded into the tool under test (LD_PRELOAD): every operator new of at
// least KELVOY_E2E_FAIL_NEW_FROM bytes (a decimal count) on a thread other
// than the process's main thread throws std::bad_alloc, as at the process's
// memory limit; the main thread (Qt, X, the window) and every smaller
// allocation are served from malloc as usual. A limit on the address space
// (ulimit -v) cannot be aimed so: the threads' stacks would fail before the
// hashing buffers do. Linux only.
#include <cstdlib>
#include <new>

#include <unistd.h>

namespace {

std::size_t Threshold()
{
    static const std::size_t bytes = [] {
        const char *value = std::getenv("KELVOY_E2E_FAIL_NEW_FROM");
        return value ? static_cast<std::size_t>(std::strtoull(value, nullptr, 10)) : 0;
    }();
    return bytes;
}

} // namespace

void *operator new(std::size_t size)
{
    const std::size_t threshold = Threshold();
    if (threshold > 0 && size >= threshold && ::gettid() != ::getpid())
        throw std::bad_alloc();
    void *memory = std::malloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}
