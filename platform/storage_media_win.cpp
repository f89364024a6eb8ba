#include "storage_media.h"

#include <windows.h>
#include <winioctl.h>

#include "linux_file_systems.h"
#include "native_path.h"
#include "wine_host_win.h"

namespace kelvoy {

namespace {

// Under Wine the volumes answer no storage query, but the folder is a Linux
// folder: Linux's answer for the mount that holds it is taken, as the Linux
// build takes it. A folder reached through a link Wine does not resolve
// (other than the prefix's C: drive) is Unknown; a mount guessed wrong
// through such a link costs speed only, never a file.
SeekCost SeekCostUnderWine(const std::wstring &folder)
{
    const std::string unixPath = WineUnixPath(folder);
    const std::string entry = unixPath.empty() ? std::string() : MountEntryOf(unixPath);
    if (entry.empty())
        return SeekCost::Unknown;
    // "<id> <parent> <major:minor> <root> <mount point> <options> ... - <type> <source> ..."
    const size_t numberAt = entry.find(' ', entry.find(' ') + 1) + 1;
    const std::string number = entry.substr(numberAt, entry.find(' ', numberAt) - numberAt);
    const std::string type = MountTypeOf(entry);
    if (type == "tmpfs" || type == "ramfs")
        return SeekCost::Low;
    if (IsNetworkFileSystem(type))
        return SeekCost::High;
    if (type == "btrfs") {
        const size_t sourceAt = entry.find(" - ") + 3 + type.size() + 1;
        return BtrfsMembersSeekCost(entry.substr(sourceAt, entry.find(' ', sourceAt) - sourceAt));
    }
    if (number.compare(0, 2, "0:") == 0)
        return SeekCost::Unknown;
    return RotationalOfDevice(number);
}

} // namespace

SeekCost SeekCostOf(const std::string &path)
{
    const std::wstring native = NativePath(path).wstring();
    if (RunningUnderWine())
        return SeekCostUnderWine(native);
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
    const HANDLE handle =
        ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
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

} // namespace kelvoy
