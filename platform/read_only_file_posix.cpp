/*
 * Reads an existing regular file through one descriptor, which Open stores in fd_ only after
 * checking what it opened. Read and Rewind share the descriptor's position, while ReadPrefix reads
 * by offset and leaves that position alone. Identity asks the descriptor, so it describes the
 * opened file even after its path was renamed or replaced.
 */
#include "read_only_file.h"
#include "read_only_file_posix.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "last_error.h"

namespace kelvoy {

ReadOnlyFile::~ReadOnlyFile()
{
    Close();
}

ReadOnlyFile::OpenResult ReadOnlyFile::Open(const std::string &path, Access access)
{
    Close();
    // O_NONBLOCK: a FIFO in the file's place must not hang the open; it is
    // refused below like every other non-regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Saved first, since building the text may change errno and the code still picks the
        // result.
        const int code = errno;
        error_ = ErrorText(code);
        return code == ENOENT ? OpenResult::Missing : OpenResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = LastErrorText();
        ::close(fd);
        return OpenResult::Failed;
    }
    // Checked on the descriptor, so no other file can slip in between this test and the reads.
    if (!S_ISREG(st.st_mode)) {
        error_ = "not a regular file";
        ::close(fd);
        return OpenResult::Failed;
    }
    // Non-blocking mode was needed for the open alone. If the flags cannot be read or set, the
    // file still counts as opened.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
    // Offset 0 with length 0 covers the whole file. This is advice only, so its result is ignored.
    if (access == Access::Sequential)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
    (void)access;
#endif
    fd_ = fd;
    return OpenResult::Opened;
}

void ReadOnlyFile::Close()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

std::int64_t ReadOnlyFile::Read(char *buffer, std::int64_t size)
{
    if (fd_ < 0 || size < 0)
        return -1;
    for (;;) {
        // A signal restarts the read. A count below size is not yet the end; only 0 is.
        const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(size));
        if (got >= 0)
            return static_cast<std::int64_t>(got);
        if (errno != EINTR) {
            error_ = LastErrorText();
            return -1;
        }
    }
}

bool ReadOnlyFile::Rewind()
{
    if (::lseek(fd_, 0, SEEK_SET) == 0)
        return true;
    error_ = LastErrorText();
    return false;
}

void ReadOnlyFile::Prefetch(std::int64_t offset, std::int64_t size)
{
#ifdef POSIX_FADV_WILLNEED
    if (fd_ >= 0 && size > 0)
        ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_WILLNEED);
#else
    (void)offset;
    (void)size;
#endif
}

bool ReadOnlyFile::ReadPrefix(std::uint64_t count, std::string &bytes)
{
    // Sized up front so that pread can fill it directly. After a failure it still has count bytes,
    // zeros where nothing was read, so use it only on true.
    bytes.assign(static_cast<size_t>(count), '\0');
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, &bytes[static_cast<size_t>(done)], static_cast<size_t>(count - done),
                                    static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error_ = LastErrorText();
            return false;
        }
        // With 100 bytes asked of a 40-byte file, pread gives 40 and then 0, and the text says 40
        // of 100.
        if (got == 0) {
            error_ = "the file ended after " + std::to_string(done) + " of " + std::to_string(count) + " bytes";
            return false;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool ReadOnlyFile::Identity(FileIdentity &identity)
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = LastErrorText();
        return false;
    }
    identity = IdentityOf(st);
    return true;
}

} // namespace kelvoy
