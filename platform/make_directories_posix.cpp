/*
 * Tries mkdir first and looks at the path only when that fails, so a folder another process makes
 * meanwhile still counts as success.
 */
#include "make_directories.h"

#include <cerrno>
#include <sys/stat.h>

#include "last_error.h"

namespace kelvoy {

bool MakeDirectory(const std::filesystem::path &path, bool userOnly, std::string &error)
{
    if (::mkdir(path.c_str(), userOnly ? 0700 : 0777) == 0)
        return true;
    // Saved before stat, which may overwrite errno.
    const int code = errno;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    // Something other than a folder holds the name.
    error = ErrorText(code == EEXIST ? ENOTDIR : code);
    return false;
}

} // namespace kelvoy
