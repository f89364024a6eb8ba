// Preloaded into the tool under test (LD_PRELOAD) while its game folder is a
// mount (overlayfs, FUSE) whose files are kept in KELVOY_E2E_BACKING_DIR:
// once a file named KELVOY_E2E_REWRITE_NAME has been renamed to its private
// name (".<name>.kelvoy-<16 hex digits>", the removal's move aside), that
// file in the backing folder gets its first byte set to 0x01 and its access
// and write times set back, as another host or a program on the backing
// store would write it: nothing the mount's watchers see. Every rename
// passes through, renameat2() and renameat() alike (a FUSE mount may refuse
// renameat2's flags, and the removal then renames plainly). Linux only.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *LastComponent(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// After a rename from -> to that succeeded.
void RewriteBehindMount(const char *from, const char *to)
{
    const char *backing = std::getenv("KELVOY_E2E_BACKING_DIR");
    const char *name = std::getenv("KELVOY_E2E_REWRITE_NAME");
    if (!backing || !name || !*name || std::strcmp(LastComponent(from), name) != 0)
        return;
    const std::string aside = LastComponent(to);
    const std::string privatePrefix = std::string(".") + name + ".kelvoy-";
    if (aside.compare(0, privatePrefix.size(), privatePrefix) != 0)
        return;
    const int saved = errno;
    const std::string path = std::string(backing) + "/" + aside;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st {};
    const unsigned char first = 0x01;
    if (fd < 0 || ::fstat(fd, &st) != 0 || ::pwrite(fd, &first, 1, 0) != 1 || ::fsync(fd) != 0) {
        std::fprintf(stderr, "write_past_mount: %s not rewritten: %s\n", path.c_str(), std::strerror(errno));
    } else {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(fd, times) != 0)
            std::fprintf(stderr, "write_past_mount: %s times not set back: %s\n", path.c_str(), std::strerror(errno));
    }
    if (fd >= 0)
        ::close(fd);
    errno = saved;
}

} // namespace

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    using Rename = int (*)(int, const char *, int, const char *, unsigned int);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0)
        RewriteBehindMount(from, to);
    return result;
}

extern "C" int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    using Rename = int (*)(int, const char *, int, const char *);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat"));
    const int result = real(fromDir, from, toDir, to);
    if (result == 0)
        RewriteBehindMount(from, to);
    return result;
}
