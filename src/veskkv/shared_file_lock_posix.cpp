/*
 * Takes a shared flock on an existing file by polling, and holds it through the descriptor kept in
 * fd_. Acquire stores the descriptor only once locked; the other paths close it.
 */
#include "veskkv/shared_file_lock.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const std::chrono::milliseconds kPollInterval(1);
}

SharedFileLock::~SharedFileLock()
{
    Release();
}

SharedFileLock::Result SharedFileLock::Acquire(const std::filesystem::path &path, std::chrono::milliseconds wait)
{
    Release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Result::Missing : Result::Failed;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            fd_ = fd;
            return Result::Locked;
        }
        // Held elsewhere or interrupted by a signal: both are tried again until the deadline.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return Result::Failed;
        }
        // Tested after the attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return Result::TimedOut;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

void SharedFileLock::Release()
{
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}
