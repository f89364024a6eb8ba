/*
 * Looks a file system up in one table, by statfs number or by mount table name. The network tests
 * return the entry's flag, and the name queries return a name for any entry found. A type outside
 * the table is not network and gives an empty name.
 */
#include "linux_file_systems.h"

namespace kelvoy {

namespace {

struct LinuxFileSystem {
    long magic;
    const char *name; // the mount table's, or the first part of it ("fuse.sshfs")
    bool network;
};

// The file systems that may miss writes; the network ones marked.
const LinuxFileSystem kMissingWrites[] = {
    {0x6969, "nfs", true},
    {0x517b, "smbfs", true},
    {static_cast<long>(0xff534d42), "cifs", true},
    {static_cast<long>(0xfe534d42), "smb3", true},
    {0x01021997, "9p", true},
    {0x00c36400, "ceph", true},
    {0x6b414653, "afs", true},
    {0x73757245, "coda", true},
    {0x0bd00bd0, "lustre", true},
    {0x01161970, "gfs2", true},
    {0x7461636f, "ocfs2", true},
    {0x65735546, "fuse", false},
    {0x794c7630, "overlay", false},
    {0x786f4256, "vboxsf", false},
};

const LinuxFileSystem *ByMagic(long magic)
{
    for (const LinuxFileSystem &fs : kMissingWrites) {
        if (fs.magic == magic)
            return &fs;
    }
    return nullptr;
}

// "nfs4" is NFS, "fuse.sshfs" and "fuseblk" FUSE, "virtiofs" FUSE underneath.
const LinuxFileSystem *ByName(const std::string &type)
{
    // Neither name is in the table or has a dot to cut at, so both are mapped to the FUSE entry by
    // its number.
    if (type == "virtiofs" || type == "fuseblk")
        return ByMagic(0x65735546);
    if (type == "nfs4")
        return ByMagic(0x6969);
    // "fuse.sshfs" becomes "fuse"; without a dot find returns npos and the whole name is kept.
    const std::string head = type.substr(0, type.find('.'));
    for (const LinuxFileSystem &fs : kMissingWrites) {
        if (head == fs.name)
            return &fs;
    }
    return nullptr;
}

} // namespace

bool IsNetworkFileSystem(long magic)
{
    const LinuxFileSystem *fs = ByMagic(magic);
    return fs && fs->network;
}

bool IsNetworkFileSystem(const std::string &mountType)
{
    const LinuxFileSystem *fs = ByName(mountType);
    return fs && fs->network;
}

std::string FileSystemMissingWrites(long magic)
{
    const LinuxFileSystem *fs = ByMagic(magic);
    return fs ? fs->name : std::string();
}

std::string FileSystemMissingWrites(const std::string &mountType)
{
    // Returns the caller's own name, so "fuse.sshfs" stays whole, where the lookup by number can
    // only say "fuse".
    return ByName(mountType) ? mountType : std::string();
}

} // namespace kelvoy
