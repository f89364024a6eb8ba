#include "storage_media.h"

#include <fstream>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace kelvoy {

namespace {

// File system types (statfs f_type) whose files live in memory or across a
// network.
constexpr long kTmpfs = 0x01021994;
constexpr long kRamfs = 0x858458f6;
constexpr long kNfs = 0x6969;
constexpr long kSmb = 0x517b;
constexpr long kCifs = static_cast<long>(0xff534d42);
constexpr long kSmb2 = static_cast<long>(0xfe534d42);

// A queue/rotational file, read whole; Unknown when it cannot be read.
SeekCost ReadRotational(const std::string &file)
{
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return RotationalFlag(text);
}

} // namespace

SeekCost SeekCostOf(const std::string &path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return SeekCost::Unknown;
    const long type = static_cast<long>(fs.f_type);
    if (type == kTmpfs || type == kRamfs)
        return SeekCost::Low;
    if (type == kNfs || type == kSmb || type == kCifs || type == kSmb2)
        return SeekCost::High;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || major(st.st_dev) == 0)
        return SeekCost::Unknown;
    // A partition has no queue of its own: its disk, one folder up, has.
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const SeekCost own = ReadRotational(device + "/queue/rotational");
    return own != SeekCost::Unknown ? own : ReadRotational(device + "/../queue/rotational");
}

} // namespace kelvoy
