#pragma once

#include <string>

// What it costs to read several files of one folder at once, by the storage
// that holds the folder: a rotational disk or a network share seeks between
// them (read them one after another there); solid-state storage and memory
// do not. Any thread; it only asks the system.
namespace kelvoy {

enum class SeekCost {
    Low,     // solid state (no seek penalty) or memory
    High,    // a rotational disk, or a network share
    Unknown, // the system cannot say
};

// The seek cost of the storage that holds path (UTF-8), which must exist.
// Linux: the block device's queue/rotational (a partition's disk's, a
// stacked device's members'), the member devices of a btrfs file system, or
// the file system type for memory and network file systems. Windows: the
// volume's seek-penalty property, a remote drive as High. Under Wine, which
// answers no such query, Linux's answer for the mount that really holds the
// folder (found through the prefix's drive links and the mount table), as
// the Linux build gives it, btrfs by its member devices too.
SeekCost SeekCostOf(const std::string &path);

#ifndef _WIN32
// Linux: a btrfs file system's seek cost from its member devices, listed in
// <sysfs>/fs/btrfs/<fsid>/devices/ (sysfs is "/sys" but for a test's copy):
// Low when none seeks, High when any does, Unknown when one cannot be told
// or none is listed.
SeekCost BtrfsSeekCost(const std::string &sysfs, const std::string &fsid);
#endif

// The text of a block device's queue/rotational file, as Linux writes it:
// "0" (no seek penalty) is Low, "1" High, anything else Unknown. The one
// reading of that file, for the Linux build and for the Windows build's look
// at Linux under Wine.
SeekCost RotationalFlag(const std::string &text);

} // namespace kelvoy
