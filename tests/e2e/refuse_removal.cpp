// Preloaded into the tool under test (LD_PRELOAD): every renameat2() of a file
// named KELVOY_E2E_REFUSE_NAME (its last component) fails with EBUSY, as the
// system refuses to remove a part the launcher still holds. Other calls pass
// through. Linux only.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    using Rename = int (*)(int, const char *, int, const char *, unsigned int);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
    const char *refused = std::getenv("KELVOY_E2E_REFUSE_NAME");
    const char *slash = std::strrchr(from, '/');
    if (refused && *refused && std::strcmp(slash ? slash + 1 : from, refused) == 0) {
        errno = EBUSY;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}
