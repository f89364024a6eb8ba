#include "make_directories.h"

#include "native_path.h"

namespace kelvoy {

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
        if (!MakeDirectory(current, userOnly, error))
            return false;
    }
    return true;
}

} // namespace kelvoy
