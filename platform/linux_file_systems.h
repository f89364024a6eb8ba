#pragma once

#include <string>

// Linux file system types as the Linux build sees them (statfs f_type) and as
// the Windows build sees them under Wine (the type name in the mount table),
// told apart in one place. Any thread; pure functions.
namespace kelvoy {

constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = static_cast<long>(0x858458f6);
constexpr long kBtrfsMagic = static_cast<long>(0x9123683e);

// True for a file system whose files live on another host (NFS, SMB/CIFS, 9p,
// Ceph, AFS and the like): by its statfs type, or by its mount table name.
bool IsNetworkFileSystem(long magic);
bool IsNetworkFileSystem(const std::string &mountType);

// The name of a file system on which a file can be written without this
// kernel seeing the write, so that a watch on the file may miss it: a network
// file system (another host writes to the share), FUSE (its daemon, or what
// backs it, writes), overlayfs (its layers can be written directly), a
// virtual machine's shared folder. Empty for one that shows every write (a
// local disk's, memory).
std::string FileSystemMissingWrites(long magic);
std::string FileSystemMissingWrites(const std::string &mountType);

} // namespace kelvoy
