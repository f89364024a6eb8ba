#include "safe_removal.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "last_error.h"
#include "linux_file_systems.h"
#include "read_only_file_posix.h"

namespace kelvoy {

namespace {

RefusalCause RefusalCauseOf(int code)
{
    switch (code) {
    case EBUSY:
    case ETXTBSY:
        return RefusalCause::InUse;
    case EACCES:
    case EPERM:
    case EROFS:
        return RefusalCause::AccessDenied;
    default:
        return RefusalCause::Other;
    }
}

// A descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void Reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

private:
    int fd_;
};

// A path as its folder and its last component.
struct FolderAndName {
    std::string folder; // "." for a bare name
    std::string name;
};

FolderAndName Split(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The private name of a file of that name in its own folder:
// ".<name>.kelvoy-<16 hex digits>"; a private name gets a new one of the same
// part, so a removal of a file left aside stays findable as that part's.
std::string AsideName(const std::string &name)
{
    static const char kTag[] = ".kelvoy-";
    constexpr size_t kTagSize = sizeof kTag - 1;
    constexpr size_t kRandomSize = 16;
    std::string base = name;
    if (name.size() > 1 + kTagSize + kRandomSize && name[0] == '.' &&
        name.compare(name.size() - kRandomSize - kTagSize, kTagSize, kTag) == 0)
        base = name.substr(1, name.size() - 1 - kTagSize - kRandomSize);
    std::random_device random;
    char tag[kRandomSize + 1];
    std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
    return "." + base + kTag + tag;
}

// The folder's path as the system resolves it now, for a message; the path
// it was opened by where the system cannot say.
std::string RealPath(int folder, const std::string &openedAs)
{
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof target)
        return openedAs;
    return std::string(target, static_cast<size_t>(size));
}

// renameat(from, to) in one folder that never replaces an existing `to`,
// where the file system offers that: 0, or -1 with errno, EINVAL or ENOSYS
// when it does not.
int RenameNoReplace(int folder, const std::string &from, const std::string &to)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE);
#else
    (void)folder;
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// Moves whatever is at name to the private name aside in one step, so the
// file moved is the one then compared. Without RENAME_NOREPLACE a plain rename
// stands in: it could only replace a file of that private random name, never
// the part's. (A link then an unlink of the name would drop by name whatever
// was renamed over it in between.) errno as rename's.
int MoveAside(int folder, const std::string &name, const std::string &aside)
{
    if (RenameNoReplace(folder, name, aside) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st {};
    if (::fstatat(folder, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(folder, name.c_str(), folder, aside.c_str());
}

// Puts the file at aside back under name, never over a file that took name
// meanwhile. Without RENAME_NOREPLACE a hard link fails on an existing name,
// and then only the private name is dropped.
int PutBack(int folder, const std::string &aside, const std::string &name)
{
    if (RenameNoReplace(folder, aside, name) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::linkat(folder, aside.c_str(), folder, name.c_str(), 0) != 0)
        return -1;
    return ::unlinkat(folder, aside.c_str(), 0);
}

// Every write to one open file and every change of its times or size, by any
// process, from Start on: inotify on the file itself (through the process's
// own descriptor for it), so a rewrite that sets its time back still shows.
// What the removal itself does (open, read, rename) raises none of the
// events watched.
class ChangeWatch {
public:
    // False, with the reason, when the system cannot watch it.
    bool Start(int file, std::string &error)
    {
        inotify_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        const std::string self = "/proc/self/fd/" + std::to_string(file);
        if (!inotify_.IsOpen() ||
            ::inotify_add_watch(inotify_.Get(), self.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE) < 0) {
            error = "the file cannot be watched while it is removed: " + LastErrorText();
            return false;
        }
        return true;
    }

    // True once any watched event arrived since Start, or when the events
    // cannot be read (an overflowed queue counts as a change).
    bool Changed()
    {
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t got = ::read(inotify_.Get(), events, sizeof events);
            if (got > 0)
                return true;
            if (got < 0 && errno == EINTR)
                continue;
            return !(got < 0 && errno == EAGAIN);
        }
    }

private:
    Descriptor inotify_;
};

} // namespace

Removal RemoveIfUnchanged(const std::string &path, const FileIdentity &expected, const RemovalGuard &guard)
{
    Removal removal;
    const auto ended = [&removal](RemoveResult result) {
        const int code = errno;
        removal.result = result;
        if (result == RemoveResult::Failed) {
            if (removal.error.empty())
                removal.error = ErrorText(code);
            removal.cause = RefusalCauseOf(code);
        }
        return removal;
    };
    const auto stopped = [&guard]() { return guard.stopRequested && guard.stopRequested(); };
    const FolderAndName at = Split(path);
    const Descriptor folder(::open(at.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return ended(errno == ENOENT || errno == ENOTDIR ? RemoveResult::Missing : RemoveResult::Failed);
    struct statfs fs {};
    if (::fstatfs(folder.Get(), &fs) != 0)
        return ended(RemoveResult::Failed);
    const std::string missesWrites = FileSystemMissingWrites(static_cast<long>(fs.f_type));
    if (!missesWrites.empty() && !guard.confirm) {
        removal.error = "the folder is on " + missesWrites + ", where a write can pass unseen";
        return ended(RemoveResult::Unconfirmed);
    }
    const Descriptor file(
        ::openat(folder.Get(), at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        if (errno == ENOENT)
            return ended(RemoveResult::Missing);
        // A link or something else that is no regular file has the name now.
        return ended(errno == ELOOP || errno == ENXIO ? RemoveResult::Changed : RemoveResult::Failed);
    }
    ChangeWatch watch;
    if (!watch.Start(file.Get(), removal.error))
        return ended(RemoveResult::Failed);
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0)
        return ended(RemoveResult::Failed);
    if (!S_ISREG(st.st_mode) || IdentityOf(st) != expected)
        return ended(RemoveResult::Changed);
    if (stopped())
        return ended(RemoveResult::Stopped);

    const std::string aside = AsideName(at.name);
    if (MoveAside(folder.Get(), at.name, aside) != 0)
        return ended(errno == ENOENT ? RemoveResult::Missing : RemoveResult::Failed);
    // The rename itself moves the change time; the watch covers the rest.
    const auto unchangedAside = [&]() {
        return ::fstatat(folder.Get(), aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
               IdentityOf(st).SameContent(expected) && !watch.Changed();
    };
    removal.result = RemoveResult::Changed;
    bool remove = unchangedAside();
    if (remove && stopped()) {
        removal.result = RemoveResult::Stopped;
        remove = false;
    }
    if (remove && !missesWrites.empty()) {
        // Opened anew, with its cached pages dropped, so the bytes come from
        // where they are kept (the server, the daemon, the layer) once more.
        ReadOnlyFile again;
        again.fd_ = ::openat(folder.Get(), aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat opened {};
        if (again.fd_ < 0 || ::fstat(again.fd_, &opened) != 0 || !S_ISREG(opened.st_mode) ||
            !IdentityOf(opened).SameFile(expected)) {
            remove = false;
        } else {
            ::fcntl(again.fd_, F_SETFL, ::fcntl(again.fd_, F_GETFL) & ~O_NONBLOCK);
#ifdef POSIX_FADV_DONTNEED
            ::posix_fadvise(again.fd_, 0, 0, POSIX_FADV_DONTNEED);
#endif
            if (!guard.confirm(again, missesWrites)) {
                removal.result = stopped() ? RemoveResult::Stopped : RemoveResult::Unconfirmed;
                removal.error =
                    "it was not proven corrupt once more on " + missesWrites + ", where a write can pass unseen";
                remove = false;
            } else if (!unchangedAside()) {
                remove = false;
            } else if (stopped()) {
                removal.result = RemoveResult::Stopped;
                remove = false;
            }
        }
    }
    if (remove) {
        if (::unlinkat(folder.Get(), aside.c_str(), 0) == 0)
            return ended(RemoveResult::Removed);
        ended(RemoveResult::Failed);
    }
    if (PutBack(folder.Get(), aside, at.name) != 0) {
        removal.result = RemoveResult::KeptAside;
        removal.keptAs = RealPath(folder.Get(), at.folder) + "/" + aside;
    }
    return removal;
}

Restoral RestoreIfUnchanged(const std::string &aside, const std::string &path, const FileIdentity &expected)
{
    Restoral restoral;
    const auto ended = [&restoral](RestoreResult result) {
        restoral.result = result;
        if (result == RestoreResult::Failed)
            restoral.error = LastErrorText();
        return restoral;
    };
    const FolderAndName from = Split(aside);
    const FolderAndName to = Split(path);
    if (from.folder != to.folder) {
        errno = EXDEV;
        return ended(RestoreResult::Failed);
    }
    const Descriptor folder(::open(from.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return ended(errno == ENOENT || errno == ENOTDIR ? RestoreResult::Missing : RestoreResult::Failed);
    struct stat st {};
    if (::fstatat(folder.Get(), from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ended(errno == ENOENT ? RestoreResult::Missing : RestoreResult::Failed);
    if (!S_ISREG(st.st_mode) || IdentityOf(st) != expected)
        return ended(RestoreResult::Changed);
    if (PutBack(folder.Get(), from.name, to.name) == 0)
        return ended(RestoreResult::Restored);
    return ended(errno == EEXIST   ? RestoreResult::NameTaken
                 : errno == ENOENT ? RestoreResult::Missing
                                   : RestoreResult::Failed);
}

} // namespace kelvoy
