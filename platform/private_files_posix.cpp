/*
 * Makes and checks files and directories through POSIX calls, using exclusive creation, O_NOFOLLOW
 * and lstat so that a link at the final name is not followed. The free functions keep no state;
 * those that make something report a failure by returning false with a text in error. OwnFile
 * keeps one descriptor: Open stores it only after the opened object proved to be a regular file,
 * and Close sets it back to -1. Size, ReadAt and Append use it without a check of their own, so a
 * successful Open has to come first.
 */
#include "private_files.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "last_error.h"
#include "native_path.h"

namespace kelvoy {

using kelvoy::LastErrorText;

std::filesystem::path SystemTempFolder()
{
    const char *configured = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset; an empty path would make names joined to it
    // relative to the working directory.
    if (configured && *configured)
        return std::filesystem::path(configured);
    return std::filesystem::path("/tmp");
}

bool WriteNewFile(const std::filesystem::path &path, const std::string &bytes, std::string &error)
{
    // O_EXCL fails when anything has the name, even a dangling link, so an existing file is never
    // written into. With mode 0600 no other user gets access from the moment the file exists.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        error = LastErrorText();
        return false;
    }
    size_t done = 0;
    // write may take less than it was offered: if it takes 6 of 10 bytes, done is 6 and the next
    // round offers the last 4. An empty string skips the loop and leaves an empty file.
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // Taken before close, which could overwrite errno.
            error = LastErrorText();
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    // Some file systems report a delayed write error only at close, so its result counts too.
    if (::close(fd) != 0) {
        error = LastErrorText();
        return false;
    }
    return true;
}

bool MakeUniqueDirectory(const std::filesystem::path &base, const std::string &prefix, std::filesystem::path &made,
                         std::string &error)
{
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X in place, hence the writable string, and makes the directory with
    // mode 0700 as it picks the name.
    if (!::mkdtemp(&pattern[0])) {
        error = LastErrorText();
        return false;
    }
    made = std::filesystem::path(pattern);
    return true;
}

bool EnsureOwnDirectory(const std::filesystem::path &dir, std::string &error)
{
    if (::mkdir(dir.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST) {
        error = LastErrorText();
        return false;
    }
    struct stat info {};
    // lstat, not stat: a link to a directory shows up as a link and is refused, whoever owns its
    // target.
    if (::lstat(dir.c_str(), &info) != 0) {
        error = LastErrorText();
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error = "exists and is not a directory of this user's";
        return false;
    }
    return true;
}

bool IsDirectoryItself(const std::filesystem::path &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsOwnDirectoryOlderThan(const std::filesystem::path &path, std::chrono::seconds age)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    const std::time_t now = std::time(nullptr);
    // With now at 1000 and an age of 60, a directory last modified at 940 is old enough and one at
    // 941 is not.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && info.st_mtim.tv_sec <= now - age.count();
}

OwnFile::~OwnFile()
{
    Close();
}

OwnFile::OpenResult OwnFile::Open(const std::string &path, Mode mode)
{
    Close();
    // O_NOFOLLOW: a link in the file's place is refused (ELOOP), never
    // written through, and a dangling one never makes a file where it points.
    // O_NONBLOCK: a FIFO there must not hang the open (for writing without a
    // reader it fails with ENXIO); the check below refuses it.
    const int access = mode == Mode::Read ? O_RDONLY : O_WRONLY | O_APPEND | O_CREAT;
    const int fd = ::open(NativePath(path).c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Kept in a variable because building the text may change errno, and the code still
        // decides the result below.
        const int code = errno;
        error_ = code == ELOOP ? "is a link, not followed" : code == ENXIO ? "is not a regular file" : ErrorText(code);
        if (code == ENOENT && mode == Mode::Read)
            return OpenResult::Missing;
        return code == ELOOP || code == ENXIO ? OpenResult::NotPlain : OpenResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error_ = LastErrorText();
        ::close(fd);
        return OpenResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A directory can be opened for reading and is caught only here; opening one to append
        // already fails with EISDIR. Both ways end in the same text and Failed.
        if (S_ISDIR(info.st_mode)) {
            error_ = ErrorText(EISDIR);
            return OpenResult::Failed;
        }
        error_ = "is not a regular file";
        return OpenResult::NotPlain;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    return OpenResult::Opened;
}

void OwnFile::Close()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

bool OwnFile::IsOpen() const
{
    return fd_ >= 0;
}

std::int64_t OwnFile::Size()
{
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        error_ = LastErrorText();
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::int64_t OwnFile::ReadAt(std::int64_t offset, char *buffer, std::int64_t size)
{
    for (;;) {
        // pread takes its own offset and leaves the descriptor's position alone. It may return
        // fewer bytes than asked, and 0 at the end of the file.
        const ssize_t got = ::pread(fd_, buffer, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::int64_t>(got);
        if (errno != EINTR) {
            error_ = LastErrorText();
            return -1;
        }
    }
}

bool OwnFile::Append(const char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // O_APPEND, set in Open, puts each write at the current end of the file, so no offset is
        // kept here.
        const ssize_t put = ::write(fd_, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error_ = LastErrorText();
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace kelvoy
