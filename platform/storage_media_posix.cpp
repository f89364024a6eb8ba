#include "storage_media.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "linux_file_systems.h"

namespace kelvoy {

namespace {

// A queue/rotational file, read whole; Unknown when it cannot be read.
SeekCost ReadRotational(const std::string &file)
{
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return RotationalFlag(text);
}

// The names in a folder, without "." and "..".
std::vector<std::string> Entries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// The seek cost of a block device from its folder in sysfs: its own queue, or
// a partition's disk's one folder up, or else its members' (a stacked device:
// device-mapper, LVM), High when any of them seeks.
SeekCost BlockDeviceSeekCost(const std::string &device, int depth = 0)
{
    const SeekCost own = ReadRotational(device + "/queue/rotational");
    if (own != SeekCost::Unknown)
        return own;
    const SeekCost disk = ReadRotational(device + "/../queue/rotational");
    if (disk != SeekCost::Unknown || depth > 4)
        return disk;
    const std::vector<std::string> members = Entries(device + "/slaves");
    SeekCost cost = members.empty() ? SeekCost::Unknown : SeekCost::Low;
    for (const std::string &member : members) {
        const SeekCost each = BlockDeviceSeekCost(device + "/slaves/" + member, depth + 1);
        if (each == SeekCost::High)
            return SeekCost::High;
        if (each == SeekCost::Unknown)
            cost = SeekCost::Unknown;
    }
    return cost;
}

// The UUID of the btrfs file system that holds path, as sysfs names it;
// empty when the system does not say.
std::string BtrfsFsid(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string();
    btrfs_ioctl_fs_info_args info{};
    const bool known = ::ioctl(fd, BTRFS_IOC_FS_INFO, &info) == 0;
    ::close(fd);
    if (!known)
        return std::string();
    char text[37];
    const unsigned char *id = info.fsid;
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[0],
                  id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14],
                  id[15]);
    return text;
}

} // namespace

SeekCost BtrfsSeekCost(const std::string &sysfs, const std::string &fsid)
{
    const std::string devices = sysfs + "/fs/btrfs/" + fsid + "/devices";
    const std::vector<std::string> members = Entries(devices);
    SeekCost cost = members.empty() ? SeekCost::Unknown : SeekCost::Low;
    for (const std::string &member : members) {
        const SeekCost each = BlockDeviceSeekCost(devices + "/" + member);
        if (each == SeekCost::High)
            return SeekCost::High;
        if (each == SeekCost::Unknown)
            cost = SeekCost::Unknown;
    }
    return cost;
}

SeekCost SeekCostOf(const std::string &path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return SeekCost::Unknown;
    const long type = static_cast<long>(fs.f_type);
    if (type == kTmpfsMagic || type == kRamfsMagic)
        return SeekCost::Low;
    if (IsNetworkFileSystem(type))
        return SeekCost::High;
    // Its device number is no disk's (major 0): its member devices tell.
    if (type == kBtrfsMagic) {
        const std::string fsid = BtrfsFsid(path);
        return fsid.empty() ? SeekCost::Unknown : BtrfsSeekCost("/sys", fsid);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || major(st.st_dev) == 0)
        return SeekCost::Unknown;
    return BlockDeviceSeekCost("/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                               std::to_string(minor(st.st_dev)));
}

} // namespace kelvoy
