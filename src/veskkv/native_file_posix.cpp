/*
 * POSIX file calls for taking a store snapshot: reading an existing file, writing a new one, and
 * making or checking private directories. ReadOnlyFile keeps one descriptor, set by Open only once
 * fstat has shown a regular file. Stamp and ReadPrefix work on that descriptor, so they need a
 * successful Open first and keep seeing the same file even when its path is renamed or replaced.
 * The free functions share no state.
 */
#include "veskkv/native_file.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veskkv {

namespace {

std::string ErrnoText(int code)
{
    return std::system_category().message(code);
}

std::int64_t Nanoseconds(const struct timespec &time)
{
    // The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

std::string LastErrorText()
{
    return ErrnoText(errno);
}

ReadOnlyFile::~ReadOnlyFile()
{
    Close();
}

ReadOnlyFile::OpenResult ReadOnlyFile::Open(const std::filesystem::path &path)
{
    Close();
    // O_NONBLOCK: a FIFO put in the store's place must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Saved first, because building the text may change errno before it is compared with
        // ENOENT.
        const int code = errno;
        error_ = ErrnoText(code);
        return code == ENOENT ? OpenResult::Missing : OpenResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error_ = LastErrorText();
        ::close(fd);
        return OpenResult::Failed;
    }
    // Checked on the open descriptor, not the path, so the file tested is the one later read.
    if (!S_ISREG(info.st_mode)) {
        error_ = "not a regular file";
        ::close(fd);
        return OpenResult::Failed;
    }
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

bool ReadOnlyFile::IsOpen() const
{
    return fd_ >= 0;
}

bool ReadOnlyFile::Stamp(FileStamp &stamp)
{
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        error_ = LastErrorText();
        return false;
    }
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = Nanoseconds(info.st_mtim);
    return true;
}

bool ReadOnlyFile::ReadPrefix(std::uint64_t count, std::string &bytes)
{
    // The whole count is allocated before the first read, so the caller must bound it; after a
    // failure bytes holds a partial, zero-padded result.
    bytes.assign(static_cast<size_t>(count), '\0');
    std::uint64_t done = 0;
    while (done < count) {
        // pread takes its own offset, so every call starts at byte 0 again. A short read
        // continues: with count 10 and 4 bytes got, the next asks for 6 at offset 4.
        const ssize_t got = ::pread(fd_, &bytes[static_cast<size_t>(done)], static_cast<size_t>(count - done),
                                    static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error_ = LastErrorText();
            return false;
        }
        // End of file; without this exit a shortened file would keep the loop running forever.
        if (got == 0) {
            error_ = "the file ended after " + std::to_string(done) + " of " + std::to_string(count) + " bytes";
            return false;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

std::filesystem::path SystemTempFolder()
{
    const char *configured = std::getenv("TMPDIR");
    if (configured && *configured)
        return std::filesystem::path(configured);
    return std::filesystem::path("/tmp");
}

bool WriteNewFile(const std::filesystem::path &path, const std::string &bytes, std::string &error)
{
    // O_EXCL makes the open fail when anything, even a dangling link, already has this name. A
    // later failure leaves the partial file behind; StoreSnapshot::WriteCopy clears it by removing
    // the whole folder.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        error = LastErrorText();
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error = LastErrorText();
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    // Some file systems report a delayed write error only at close, so success waits for it.
    if (::close(fd) != 0) {
        error = LastErrorText();
        return false;
    }
    return true;
}

bool MakeUniqueDirectory(const std::filesystem::path &base, const std::string &prefix,
                         std::filesystem::path &made, std::string &error)
{
    // mkdtemp replaces the six X in place, so they must end a writable string; it creates the
    // directory with mode 0700.
    std::string pattern = (base / (prefix + "XXXXXX")).string();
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
    // lstat looks at a link itself, so a link to a directory fails the S_ISDIR test.
    struct stat info {};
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

bool IsOwnDirectoryOlderThan(const std::filesystem::path &path, std::chrono::seconds age)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    const std::time_t now = std::time(nullptr);
    // With now 1000 and age 60, a directory modified at 940 or earlier qualifies.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && info.st_mtim.tv_sec <= now - age.count();
}

} // namespace veskkv
