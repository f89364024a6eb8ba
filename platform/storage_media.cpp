#include "storage_media.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <vector>
#else
#include <fstream>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

#include "native_path.h"

namespace kelvoy {

#ifndef _WIN32

namespace {

// File system types (statfs f_type) whose files live in memory or across a
// network.
constexpr long kTmpfs = 0x01021994;
constexpr long kRamfs = 0x858458f6;
constexpr long kNfs = 0x6969;
constexpr long kSmb = 0x517b;
constexpr long kCifs = static_cast<long>(0xff534d42);
constexpr long kSmb2 = static_cast<long>(0xfe534d42);

// "0" or "1" from a queue/rotational file; Unknown when it cannot be read.
SeekCost ReadRotational(const std::string &file)
{
    std::ifstream in(file);
    char flag = 0;
    if (!(in >> flag))
        return SeekCost::Unknown;
    return flag == '0' ? SeekCost::Low : flag == '1' ? SeekCost::High : SeekCost::Unknown;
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

#else

SeekCost SeekCostOf(const std::string &path)
{
    const std::wstring native = NativePath(path).wstring();
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(native.c_str(), volume, MAX_PATH))
        return SeekCost::Unknown;
    if (::GetDriveTypeW(volume) == DRIVE_REMOTE || (volume[0] == L'\\' && volume[1] == L'\\' && volume[2] != L'?'))
        return SeekCost::High;
    wchar_t name[MAX_PATH + 1] = {};
    if (!::GetVolumeNameForVolumeMountPointW(volume, name, MAX_PATH))
        return SeekCost::Unknown;
    std::wstring device(name);
    if (!device.empty() && device.back() == L'\\')
        device.pop_back(); // the volume itself, not its root folder
    const HANDLE handle = ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SeekCost::Unknown;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
    DWORD returned = 0;
    const BOOL answered = ::DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &penalty,
                                            sizeof(penalty), &returned, nullptr);
    ::CloseHandle(handle);
    if (!answered || returned < sizeof(penalty))
        return SeekCost::Unknown;
    return penalty.IncursSeekPenalty ? SeekCost::High : SeekCost::Low;
}

#endif

} // namespace kelvoy
