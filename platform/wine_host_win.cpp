/*
 * Answers questions about the Linux host by calling Wine's exported functions and by reading /proc
 * and /sys through the Windows names Wine gives them. A Windows path becomes a Unix path, its
 * mount entry is found in mountinfo, and the entry's device number or source leads to a rotational
 * flag in /sys. Each step reports failure as an empty string, an empty list or Unknown, which the
 * next step takes as no answer. Apart from the cached Wine test no state is kept, so files are
 * read again on each call.
 */
#include "wine_host_win.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvoy {

namespace {

// Under Wine, Wine's own entry points; null on Windows.
template <typename Function>
Function WineEntry(const wchar_t *module, const char *name)
{
    // GetModuleHandleW takes no reference, so there is nothing to free; it finds only modules the
    // process has already loaded.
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
    // The text is copied before its buffer goes back to the process heap.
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
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder; without it CreateFileW opens only
    // files.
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
    // Reads until nothing more comes, because /proc files report no useful size. The cap is tested
    // before each block, so the text can pass 1 MiB by less than one block.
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
    // A path that cannot be opened or gives no id counts as different, which makes WineUnixPath
    // return an empty string.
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

// A mount point as mountinfo writes it, octal escapes (\040 for a blank) undone.
std::string Unescape(const std::string &field)
{
    std::string out;
    for (size_t k = 0; k < field.size(); ++k) {
        // "my\040disk" becomes "my disk": octal 040 is 32, the blank. Skipping three here and one
        // in the loop passes the whole escape.
        if (field[k] == '\\' && k + 3 < field.size()) {
            out += static_cast<char>(std::strtol(field.substr(k + 1, 3).c_str(), nullptr, 8));
            k += 3;
        } else {
            out += field[k];
        }
    }
    return out;
}

} // namespace

bool RunningUnderWine()
{
    using Version = const char *(CDECL *)();
    // Looked up once, on the first call; C++ makes this initialisation thread-safe.
    static const bool wine = WineEntry<Version>(L"ntdll.dll", "wine_get_version") != nullptr;
    return wine;
}

std::string WineUnixPath(const std::wstring &path)
{
    const std::string resolved = WineConversion<char>("wine_get_unix_file_name", path.c_str());
    const size_t link = resolved.find("/dosdevices/");
    if (link == std::string::npos)
        return resolved;
    // "/dosdevices/" has 12 characters, so drive is the index of the letter.
    const size_t drive = link + 12;
    // Accepts "c:" at the end or before a slash; a name such as "c::" or "com1" gives an empty
    // result.
    if (resolved.size() < drive + 2 || resolved[drive + 1] != ':' ||
        (resolved.size() > drive + 2 && resolved[drive + 2] != '/'))
        return std::string();
    const std::string driveC = resolved.substr(0, link) + "/drive_c";
    // "/p/dosdevices/c:/Games" becomes "/p/drive_c/Games", but only when the link and drive_c open
    // as the same folder.
    if (std::tolower(static_cast<unsigned char>(resolved[drive])) != 'c' ||
        !SameFile(WineDosName(resolved.substr(0, drive + 2)), WineDosName(driveC)))
        return std::string();
    return driveC + resolved.substr(drive + 2);
}

std::string MountEntryOf(const std::string &unixPath)
{
    const std::string table = ReadUnixFile("/proc/self/mountinfo");
    std::string best;
    size_t bestLength = 0;
    for (size_t at = 0; at < table.size();) {
        // A last line without a newline ends at the table's size, and the next position then ends
        // the loop.
        const size_t end = std::min(table.find('\n', at), table.size());
        const std::string entry = table.substr(at, end - at);
        at = end + 1;
        // "<id> <parent> <major:minor> <root> <mount point> ..."
        size_t field = 0;
        // Stops at the fourth blank, just before the mount point. In "36 25 8:1 / /home rw" that
        // is index 11, and the point starts at 12.
        for (int k = 0; k < 4 && field != std::string::npos; ++k)
            field = entry.find(' ', field + (k ? 1 : 0));
        if (field == std::string::npos)
            continue;
        const std::string point = Unescape(entry.substr(field + 1, entry.find(' ', field + 1) - field - 1));
        // The character after the prefix must be a slash or the end, so "/home" holds "/home/u"
        // but not "/homework". "/" is tested apart, as no second slash follows it.
        const bool holds = point == "/" || (unixPath.compare(0, point.size(), point) == 0 &&
                                            (unixPath.size() == point.size() || unixPath[point.size()] == '/'));
        // With >= the later of two entries for one mount point wins, since a later mount covers
        // the earlier one.
        if (holds && point.size() >= bestLength) {
            best = entry;
            bestLength = point.size();
        }
    }
    return best;
}

std::string MountTypeOf(const std::string &entry)
{
    // The number of optional fields before the separator varies, so it is searched for, not
    // counted to. Blanks inside paths are escaped and cannot imitate it.
    const size_t dash = entry.find(" - ");
    if (dash == std::string::npos)
        return std::string();
    return entry.substr(dash + 3, entry.find(' ', dash + 3) - dash - 3);
}

SeekCost RotationalOfDevice(const std::string &number)
{
    for (const std::string &name : UnixFolderNames("/sys/class/block")) {
        const std::string dev = ReadUnixFile("/sys/class/block/" + name + "/dev");
        // The newline must follow the number at once, or "8:1" would also match "8:16".
        if (dev.compare(0, number.size(), number) != 0 || dev.size() <= number.size() || dev[number.size()] != '\n')
            continue;
        const SeekCost own = RotationalFlag(ReadUnixFile("/sys/class/block/" + name + "/queue/rotational"));
        if (own != SeekCost::Unknown)
            return own;
        // A partition has no queue folder of its own; its folder lies inside its disk's, as in
        // /sys/block/sda/sda1, and holds a "partition" file.
        for (const std::string &disk : UnixFolderNames("/sys/block")) {
            if (!ReadUnixFile("/sys/block/" + disk + "/" + name + "/partition").empty())
                return RotationalFlag(ReadUnixFile("/sys/block/" + disk + "/queue/rotational"));
        }
        return SeekCost::Unknown;
    }
    return SeekCost::Unknown;
}

SeekCost BtrfsMembersSeekCost(const std::string &source)
{
    // "/dev/sda2" gives "sda2"; without a slash rfind's npos plus one is 0, which keeps the whole
    // text.
    const std::string member = source.substr(source.rfind('/') + 1);
    if (member.empty())
        return SeekCost::Unknown;
    for (const std::string &fsid : UnixFolderNames("/sys/fs/btrfs")) {
        const std::vector<std::string> devices = UnixFolderNames("/sys/fs/btrfs/" + fsid + "/devices");
        if (std::find(devices.begin(), devices.end(), member) == devices.end())
            continue;
        // Low stands only if each member is Low. Unknown does not end the loop, because a later
        // High must still win: Low, Unknown, High gives High.
        SeekCost cost = SeekCost::Low;
        for (const std::string &device : devices) {
            const std::string dev = ReadUnixFile("/sys/class/block/" + device + "/dev");
            // The newline is cut off, as RotationalOfDevice expects the bare number and checks for
            // the newline itself.
            const SeekCost one = dev.empty() ? SeekCost::Unknown : RotationalOfDevice(dev.substr(0, dev.find('\n')));
            if (one == SeekCost::High)
                return SeekCost::High;
            if (one == SeekCost::Unknown)
                cost = SeekCost::Unknown;
        }
        return cost;
    }
    return SeekCost::Unknown;
}

} // namespace kelvoy
