#include "storage_media.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>
#else
#include <fstream>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

#include "native_path.h"

namespace kelvoy {

namespace {

// The text of a block device's queue/rotational file, as Linux writes it:
// "0" (no seek penalty) or "1"; Unknown for anything else.
SeekCost RotationalFlag(const std::string &text)
{
    return text.empty() ? SeekCost::Unknown : text[0] == '0' ? SeekCost::Low : text[0] == '1' ? SeekCost::High
                                                                                               : SeekCost::Unknown;
}

} // namespace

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

#else

namespace {

// Under Wine, Wine's own entry points; null on Windows.
template <typename Function>
Function WineEntry(const wchar_t *module, const char *name)
{
    const HMODULE handle = ::GetModuleHandleW(module);
    return handle ? reinterpret_cast<Function>(reinterpret_cast<void *>(::GetProcAddress(handle, name))) : nullptr;
}

// Calls Wine's kernel32 path conversion `name` on path and takes the string
// it allocates on the process heap; empty outside Wine or when it fails.
template <typename Out, typename In>
std::basic_string<Out> WineConversion(const char *name, const In *path)
{
    using Conversion = Out *(CDECL *)(const In *);
    const Conversion convert = WineEntry<Conversion>(L"kernel32.dll", name);
    Out *converted = convert ? convert(path) : nullptr;
    if (!converted)
        return std::basic_string<Out>();
    std::basic_string<Out> out(converted);
    ::HeapFree(::GetProcessHeap(), 0, converted);
    return out;
}

// The Windows name Wine gives a Unix path; empty outside Wine.
std::wstring WineDosName(const std::string &unixPath)
{
    return WineConversion<wchar_t>("wine_get_dos_file_name", unixPath.c_str());
}

HANDLE OpenForAttributes(const std::wstring &path)
{
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A small Unix text file (/proc, /sys) through Wine; empty when unreadable.
std::string ReadUnixFile(const std::string &unixPath)
{
    const std::wstring name = WineDosName(unixPath);
    const HANDLE file = name.empty() ? INVALID_HANDLE_VALUE
                                     : ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    char block[4096];
    DWORD got = 0;
    while (text.size() < (1u << 20) && ::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        text.append(block, got);
    ::CloseHandle(file);
    return text;
}

// The names in a Unix folder through Wine, "." and ".." left out.
std::vector<std::string> UnixFolderNames(const std::string &unixPath)
{
    std::vector<std::string> names;
    const std::wstring folder = WineDosName(unixPath);
    WIN32_FIND_DATAW entry{};
    const HANDLE find = folder.empty() ? INVALID_HANDLE_VALUE : ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name;
        for (const wchar_t *c = entry.cFileName; *c; ++c)
            name += *c < 0x80 ? static_cast<char>(*c) : '?'; // the names read here are ASCII
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

bool SameFile(const std::wstring &a, const std::wstring &b)
{
    FILE_ID_INFO ids[2] = {};
    const std::wstring *paths[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        const HANDLE handle = OpenForAttributes(*paths[k]);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool known = ::GetFileInformationByHandleEx(handle, FileIdInfo, &ids[k], sizeof ids[k]) != 0;
        ::CloseHandle(handle);
        if (!known)
            return false;
    }
    return std::memcmp(&ids[0].FileId, &ids[1].FileId, sizeof ids[0].FileId) == 0;
}

// The Unix path of a Windows path as Wine resolves it: a drive's link in the
// prefix ("<prefix>/dosdevices/c:") is followed where it is the prefix's own
// drive_c, which it is unless changed; empty for any other link, whose
// target cannot be read from here.
std::string WineUnixPath(const std::wstring &path)
{
    const std::string resolved = WineConversion<char>("wine_get_unix_file_name", path.c_str());
    const size_t link = resolved.find("/dosdevices/");
    if (link == std::string::npos)
        return resolved;
    const size_t drive = link + 12;
    if (resolved.size() < drive + 2 || resolved[drive + 1] != ':' ||
        (resolved.size() > drive + 2 && resolved[drive + 2] != '/'))
        return std::string();
    const std::string driveC = resolved.substr(0, link) + "/drive_c";
    if (std::tolower(static_cast<unsigned char>(resolved[drive])) != 'c' ||
        !SameFile(WineDosName(resolved.substr(0, drive + 2)), WineDosName(driveC)))
        return std::string();
    return driveC + resolved.substr(drive + 2);
}

// A mount point as mountinfo writes it, octal escapes (\040 for a blank) undone.
std::string Unescape(const std::string &field)
{
    std::string out;
    for (size_t k = 0; k < field.size(); ++k) {
        if (field[k] == '\\' && k + 3 < field.size()) {
            out += static_cast<char>(std::strtol(field.substr(k + 1, 3).c_str(), nullptr, 8));
            k += 3;
        } else {
            out += field[k];
        }
    }
    return out;
}

// The mountinfo entry of the mount that holds unixPath: the longest mount
// point that is unixPath or one of its parents. Empty when none.
std::string MountEntryOf(const std::string &unixPath)
{
    const std::string table = ReadUnixFile("/proc/self/mountinfo");
    std::string best;
    size_t bestLength = 0;
    for (size_t at = 0; at < table.size();) {
        const size_t end = std::min(table.find('\n', at), table.size());
        const std::string entry = table.substr(at, end - at);
        at = end + 1;
        // "<id> <parent> <major:minor> <root> <mount point> ..."
        size_t field = 0;
        for (int k = 0; k < 4 && field != std::string::npos; ++k)
            field = entry.find(' ', field + (k ? 1 : 0));
        if (field == std::string::npos)
            continue;
        const std::string point = Unescape(entry.substr(field + 1, entry.find(' ', field + 1) - field - 1));
        const bool holds = point == "/" || (unixPath.compare(0, point.size(), point) == 0 &&
                                            (unixPath.size() == point.size() || unixPath[point.size()] == '/'));
        if (holds && point.size() >= bestLength) {
            best = entry;
            bestLength = point.size();
        }
    }
    return best;
}

// Linux's answer for the block device numbered "major:minor": its own queue,
// or, for a partition, its disk's (the /sys/block entry holding it).
SeekCost RotationalOfDevice(const std::string &number)
{
    for (const std::string &name : UnixFolderNames("/sys/class/block")) {
        const std::string dev = ReadUnixFile("/sys/class/block/" + name + "/dev");
        if (dev.compare(0, number.size(), number) != 0 || dev.size() <= number.size() || dev[number.size()] != '\n')
            continue;
        const SeekCost own = RotationalFlag(ReadUnixFile("/sys/class/block/" + name + "/queue/rotational"));
        if (own != SeekCost::Unknown)
            return own;
        for (const std::string &disk : UnixFolderNames("/sys/block")) {
            if (!ReadUnixFile("/sys/block/" + disk + "/" + name + "/partition").empty())
                return RotationalFlag(ReadUnixFile("/sys/block/" + disk + "/queue/rotational"));
        }
        return SeekCost::Unknown;
    }
    return SeekCost::Unknown;
}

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
    const size_t dash = entry.find(" - ");
    const std::string type =
        dash == std::string::npos ? std::string() : entry.substr(dash + 3, entry.find(' ', dash + 3) - dash - 3);
    if (type == "tmpfs" || type == "ramfs")
        return SeekCost::Low;
    if (type.compare(0, 3, "nfs") == 0 || type == "cifs" || type == "smb3" || type == "smbfs")
        return SeekCost::High;
    if (number.compare(0, 2, "0:") == 0)
        return SeekCost::Unknown;
    return RotationalOfDevice(number);
}

bool RunningUnderWine()
{
    using Version = const char *(CDECL *)();
    static const bool wine = WineEntry<Version>(L"ntdll.dll", "wine_get_version") != nullptr;
    return wine;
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
