#include "make_directories.h"

#include <filesystem>

#include "last_error.h"
#include "native_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#endif

namespace kelvoy {

namespace {

#ifdef _WIN32

bool IsFolder(const std::filesystem::path &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The new folder inherits the access of the one above it.
bool MakeOne(const std::filesystem::path &path, bool, std::string &error)
{
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return true;
    const DWORD code = ::GetLastError();
    if (IsFolder(path))
        return true;
    error = ErrorText(code);
    return false;
}

#else

bool MakeOne(const std::filesystem::path &path, bool userOnly, std::string &error)
{
    if (::mkdir(path.c_str(), userOnly ? 0700 : 0777) == 0)
        return true;
    const int code = errno;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    // Something other than a folder holds the name.
    error = ErrorText(code == EEXIST ? ENOTDIR : code);
    return false;
}

#endif

} // namespace

bool MakeDirectories(const std::string &dir, bool userOnly, std::string &error)
{
    const std::filesystem::path target = NativePath(dir);
    if (target.empty()) {
        error = "no folder named";
        return false;
    }
    // Folder by folder from the top, so that each one made gets its access:
    // the root and a drive or share name are taken as they are.
    std::filesystem::path current;
    for (const std::filesystem::path &part : target) {
        current /= part;
        if (part.empty() || current == current.root_path() || current == current.root_name())
            continue;
        if (!MakeOne(current, userOnly, error))
            return false;
    }
    return true;
}

} // namespace kelvoy
