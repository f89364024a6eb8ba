#include "make_directories.h"

#include <windows.h>

#include "last_error.h"

namespace kelvoy {

namespace {

bool IsFolder(const std::filesystem::path &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// The new folder inherits the access of the one above it.
bool MakeDirectory(const std::filesystem::path &path, bool, std::string &error)
{
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return true;
    const DWORD code = ::GetLastError();
    if (IsFolder(path))
        return true;
    error = ErrorText(code);
    return false;
}

} // namespace kelvoy
