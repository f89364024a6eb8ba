/*
 * Reads one regular file and removes a file only while its identity still matches. Open stores the
 * descriptor in fd_ only after its checks passed, so -1 means closed to the other methods.
 * IdentityOf serves both the open file and the path to be removed, which keeps the two identities
 * comparable.
 */
#include "platform/part_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvoy {

namespace {

FileIdentity IdentityOf(const struct stat &st)
{
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.index = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return identity;
}

} // namespace

PartFile::~PartFile()
{
    Close();
}

bool PartFile::Open(const std::string &path)
{
    Close();
    // O_NONBLOCK: a FIFO in a part's place must not hang the open; it is
    // refused below like every other non-regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checked on the descriptor, so the file tested is the one opened even if the path is renamed
    // meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    fd_ = fd;
    return true;
}

bool PartFile::IsOpen() const
{
    return fd_ >= 0;
}

void PartFile::Close()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    // Reset so that a second Close, such as the destructor's, cannot close a number the system has
    // given out again.
    fd_ = -1;
}

std::int64_t PartFile::Read(char *buffer, std::int64_t size)
{
    if (fd_ < 0 || size < 0)
        return -1;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(size));
        if (got >= 0)
            return static_cast<std::int64_t>(got);
        // EINTR means a signal came before any data was read, so the read is simply repeated.
        if (errno != EINTR)
            return -1;
    }
}

bool PartFile::Identity(FileIdentity &identity) const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return false;
    identity = IdentityOf(st);
    return true;
}

RemoveResult RemoveIfUnchanged(const std::string &path, const FileIdentity &expected)
{
    struct stat st {};
    // ENOTDIR means a folder in the path is now something else, so the file is gone from there
    // too.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? RemoveResult::Missing : RemoveResult::Failed;
    if (!S_ISREG(st.st_mode) || IdentityOf(st) != expected)
        return RemoveResult::Changed;
    if (::unlink(path.c_str()) == 0)
        return RemoveResult::Removed;
    // The file may vanish between stat and unlink; that counts as missing, not as a failure.
    return errno == ENOENT ? RemoveResult::Missing : RemoveResult::Failed;
}

} // namespace kelvoy
