#include "shared_file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "last_error.h"

namespace kelvoy {

namespace {

// The byte a Windows writer under Wine locks: LockFileEx(offset 0, length 1)
// becomes an fcntl lock on [0, 1).
bool RecordLock(int fd, short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return ::fcntl(fd, F_SETLK, &range) == 0;
}

bool HeldByAnother(int code)
{
    return code == EWOULDBLOCK || code == EAGAIN || code == EACCES || code == EINTR;
}

} // namespace

SharedFileLock::Result SharedFileLock::TryOnce()
{
    const int fd = file_.Descriptor();
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int code = errno;
        if (HeldByAnother(code))
            return Result::TimedOut;
        error_ = "flock: " + LastErrorText();
        return Result::Failed;
    }
    if (!RecordLock(fd, F_RDLCK)) {
        const int code = errno;
        // Not held while waiting for the other: a writer of either kind gets in between tries.
        ::flock(fd, LOCK_UN);
        if (HeldByAnother(code))
            return Result::TimedOut;
        errno = code;
        error_ = "fcntl: " + LastErrorText();
        return Result::Failed;
    }
    return Result::Locked;
}

void SharedFileLock::Unlock()
{
    const int fd = file_.Descriptor();
    RecordLock(fd, F_UNLCK);
    ::flock(fd, LOCK_UN);
}

} // namespace kelvoy
