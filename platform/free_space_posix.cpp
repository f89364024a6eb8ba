/*
 * Takes the room from statvfs and the drive's name from stat; space is filled only after both
 * succeeded.
 */
#include "free_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "last_error.h"
#include "native_path.h"

namespace kelvoy {

bool FreeSpaceOf(const std::string &path, DriveSpace &space, std::string &error)
{
    const std::string native = NativePath(path).string();
    struct statvfs fs {};
    struct stat st {};
    if (::statvfs(native.c_str(), &fs) != 0 || ::stat(native.c_str(), &st) != 0) {
        error = LastErrorText();
        return false;
    }
    // Blocks times block size: 1000 blocks of 4096 are 4096000 bytes. The cast keeps the product
    // 64 bits wide.
    space.available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    space.drive = std::to_string(static_cast<unsigned long long>(st.st_dev));
    return true;
}

} // namespace kelvoy
