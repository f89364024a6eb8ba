/*
 * Asks for the free bytes and the volume's mount point of one folder; space is filled only after
 * both calls succeeded.
 */
#include "free_space.h"

#include <windows.h>

#include "last_error.h"
#include "native_path.h"

namespace kelvoy {

bool FreeSpaceOf(const std::string &path, DriveSpace &space, std::string &error)
{
    const std::wstring native = NativePath(path).wstring();
    ULARGE_INTEGER available{};
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetDiskFreeSpaceExW(native.c_str(), &available, nullptr, nullptr) ||
        !::GetVolumePathNameW(native.c_str(), volume, MAX_PATH)) {
        error = LastErrorText();
        return false;
    }
    space.available = available.QuadPart;
    space.drive = Utf8Path(std::filesystem::path(volume));
    return true;
}

} // namespace kelvoy
