// The seek cost of the storage under a folder, under Wine: Wine answers no
// storage query, so the answer is Linux's for the mount that really holds
// the folder, found through the prefix's drive links and the mount table.

#include "storage_media.h"
#include "win_util.h"
#include "wintest_doctest.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The Windows name Wine gives a Unix path; empty outside Wine.
std::wstring DosName(const char *unixPath)
{
    using DosNameOf = wchar_t *(CDECL *)(const char *);
    const auto dosName = reinterpret_cast<DosNameOf>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t *name = dosName ? dosName(unixPath) : nullptr;
    if (!name)
        return std::wstring();
    std::wstring out(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return out;
}

} // namespace

// A folder on Linux's tmpfs, reached through a Wine drive, costs nothing to
// seek in (the volume itself answers no query: it was Unknown before).
TEST_CASE("memory_is_low_under_wine")
{
    const std::wstring shm = DosName("/dev/shm");
    REQUIRE_MESSAGE(!shm.empty(), "runs under Wine");
    REQUIRE_MESSAGE(wintest::IsDirectory(shm), "/dev/shm exists");
    const std::wstring folder = shm + L"\\kelvoy-storage-" + std::to_wstring(::GetCurrentProcessId());
    REQUIRE(::CreateDirectoryW(folder.c_str(), nullptr));
    const kelvoy::SeekCost cost = kelvoy::SeekCostOf(wintest::Utf8(folder));
    ::RemoveDirectoryW(folder.c_str());
    CHECK(cost == kelvoy::SeekCost::Low);
}

// The temporary folder is on a Linux disk whose queue says whether it seeks:
// known either way, where the mount table this process sees lists the root
// mount that holds it. In a chroot it does not (mounts outside the new root
// are hidden): then the disk cannot be named, and Unknown is the answer.
TEST_CASE("disk_is_known_under_wine")
{
    wintest::TempDir dir(L"storage");
    REQUIRE(dir.IsValid());
    const std::wstring mounts = DosName("/proc/self/mountinfo");
    REQUIRE_MESSAGE(!mounts.empty(), "runs under Wine");
    bool ok = false;
    const std::string table = wintest::ReadBytes(mounts, &ok);
    REQUIRE(ok);
    // "<id> <parent> <major:minor> <root> <mount point> ...": a mount point "/".
    bool rootListed = false;
    for (size_t at = 0; at < table.size();) {
        const size_t end = std::min(table.find('\n', at), table.size());
        const std::string line = table.substr(at, end - at);
        at = end + 1;
        size_t field = 0;
        for (int k = 0; k < 4 && field != std::string::npos; ++k)
            field = line.find(' ', field + (k ? 1 : 0));
        rootListed = rootListed || (field != std::string::npos && line.compare(field, 3, " / ") == 0);
    }
    const kelvoy::SeekCost cost = kelvoy::SeekCostOf(wintest::Utf8(dir.Path()));
    if (rootListed)
        CHECK(cost != kelvoy::SeekCost::Unknown);
    else
        CHECK(cost == kelvoy::SeekCost::Unknown);
}

// A folder on btrfs, whose device number names no disk, is told by its
// member device as Linux says it: a loop image the test script mounted where
// it could (root, btrfs-progs), named in KELVOY_TEST_BTRFS.
TEST_CASE("btrfs_is_told_by_its_device_under_wine")
{
    const char *mounted = std::getenv("KELVOY_TEST_BTRFS");
    if (!mounted || !*mounted) {
        MESSAGE("skipped: no btrfs loop image mounted for this run (KELVOY_TEST_BTRFS)");
        return;
    }
    const std::wstring folder = DosName(mounted);
    REQUIRE_MESSAGE(wintest::IsDirectory(folder), "the mounted image's folder");
    // Its loop device, from the mount table, and that device's own flag.
    bool ok = false;
    const std::string table = wintest::ReadBytes(DosName("/proc/self/mountinfo"), &ok);
    REQUIRE(ok);
    const std::string point = std::string(" ") + mounted + " ";
    const size_t line = table.find(point);
    REQUIRE(line != std::string::npos);
    const size_t source = table.find(" - btrfs ", line) + 9;
    const std::string device = table.substr(source, table.find(' ', source) - source);
    REQUIRE(device.compare(0, 9, "/dev/loop") == 0);
    const std::string flag =
        wintest::ReadBytes(DosName(("/sys/block/" + device.substr(5) + "/queue/rotational").c_str()), &ok);
    REQUIRE(ok);
    CHECK(kelvoy::SeekCostOf(wintest::Utf8(folder)) ==
          (flag.compare(0, 1, "0") == 0 ? kelvoy::SeekCost::Low : kelvoy::SeekCost::High));
}

// A folder that does not exist is Unknown, read as a disk would be.
TEST_CASE("missing_is_unknown")
{
    CHECK(kelvoy::SeekCostOf("C:\\no such folder\\kelvoy") == kelvoy::SeekCost::Unknown);
}
