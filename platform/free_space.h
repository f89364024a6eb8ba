#pragma once

#include <cstdint>
#include <string>

namespace kelvoy {

// The room left on the drive that holds a folder, for this user.
struct DriveSpace {
    std::uint64_t available = 0; // bytes this user may still write there
    std::string drive;           // names the drive: equal for two folders on the same one
};

// Of the folder at path (UTF-8). False when the system cannot say; error
// then holds why, UTF-8. Any thread.
bool FreeSpaceOf(const std::string &path, DriveSpace &space, std::string &error);

} // namespace kelvoy
