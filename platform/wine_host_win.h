#pragma once

#include <string>

#include "storage_media.h"

// The Linux host of a Windows build running under Wine, seen through Wine's
// own entry points (wine_get_version, wine_get_unix_file_name,
// wine_get_dos_file_name) and Linux's files read through their Wine names.
// Windows build only. Any thread; they only read.
namespace kelvoy {

// True when this process runs under Wine.
bool RunningUnderWine();

// The Unix path of a Windows path as Wine resolves it: a drive's link in the
// prefix ("<prefix>/dosdevices/c:") is followed where it is the prefix's own
// drive_c, which it is unless changed; empty for any other link, whose
// target cannot be read from here, and outside Wine.
std::string WineUnixPath(const std::wstring &path);

// The /proc/self/mountinfo entry of the mount that holds unixPath: the
// longest mount point that is unixPath or one of its parents. Empty when
// none, or when the table cannot be read.
std::string MountEntryOf(const std::string &unixPath);

// The file system type a mount table entry names ("ext4", "fuse.sshfs"):
// the field after " - "; empty when there is none.
std::string MountTypeOf(const std::string &entry);

// Linux's answer for the block device numbered "major:minor": its own
// queue/rotational, or, for a partition, its disk's (the /sys/block entry
// holding it). Unknown when neither says.
SeekCost RotationalOfDevice(const std::string &number);

// A btrfs file system mounted from `source` (the device path the mount table
// names; btrfs's device number names no disk): the seek cost of the member
// devices listed in /sys/fs/btrfs/<fsid>/devices/ of the file system that
// has `source` among them. High when any seeks, Unknown when one cannot be
// told or none is found, else Low, as the Linux build tells btrfs.
SeekCost BtrfsMembersSeekCost(const std::string &source);

} // namespace kelvoy
