#include "read_only_file.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "last_error.h"

namespace kelvoy {

namespace {

FileIdentity IdentityOf(const struct stat &st)
{
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.index = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

// A name in path's folder that nothing else uses: ".<name>.kelvoy-<random>".
std::string AsideName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device random;
    char tag[20];
    std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
    return folder + "." + name + ".kelvoy-" + tag;
}

// rename(from, to) that never replaces an existing `to`, where the file
// system offers that: 0, or -1 with errno, EINVAL or ENOSYS when it does not.
int RenameNoReplace(const std::string &from, const std::string &to)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Moves whatever is at path to the private name aside in one step, so the
// file moved is the one then compared. Without RENAME_NOREPLACE a plain rename
// stands in: it could only replace a file of that private random name, never
// the part's. (A link then an unlink of path would drop by name whatever was
// renamed over path in between.) errno as rename's.
int MoveAside(const std::string &path, const std::string &aside)
{
    if (RenameNoReplace(path, aside) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(path.c_str(), aside.c_str());
}

// Puts the file at aside back under path, never over a file that took path
// meanwhile. Without RENAME_NOREPLACE a hard link fails on an existing path,
// and then only the private name is dropped.
int PutBack(const std::string &aside, const std::string &path)
{
    if (RenameNoReplace(aside, path) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(aside.c_str(), path.c_str()) != 0)
        return -1;
    return ::unlink(aside.c_str());
}

} // namespace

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
    if (!S_ISREG(st.st_mode)) {
        error_ = "not a regular file";
        ::close(fd);
        return OpenResult::Failed;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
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

Removal RemoveIfUnchanged(const std::string &path, const FileIdentity &expected)
{
    Removal removal;
    const auto failed = [&removal](RemoveResult result) {
        removal.result = result;
        if (result == RemoveResult::Failed)
            removal.error = LastErrorText();
        return removal;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return failed(errno == ENOENT || errno == ENOTDIR ? RemoveResult::Missing : RemoveResult::Failed);
    if (!S_ISREG(st.st_mode) || IdentityOf(st) != expected)
        return failed(RemoveResult::Changed);

    const std::string aside = AsideName(path);
    if (MoveAside(path, aside) != 0)
        return failed(errno == ENOENT ? RemoveResult::Missing : RemoveResult::Failed);
    // The rename itself moves the change time; the rest must still hold.
    if (::stat(aside.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IdentityOf(st).SameContent(expected)) {
        if (::unlink(aside.c_str()) == 0)
            return failed(RemoveResult::Removed);
        removal.error = LastErrorText();
        removal.result = RemoveResult::Failed;
    } else {
        removal.result = RemoveResult::Changed;
    }
    if (PutBack(aside, path) != 0) {
        removal.result = RemoveResult::KeptAside;
        removal.keptAs = aside;
    }
    return removal;
}

} // namespace kelvoy
