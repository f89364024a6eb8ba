#pragma once

// What the POSIX removal shares with the POSIX read-only file; included by
// those two files only.

#include <sys/stat.h>

#include "read_only_file.h"

namespace kelvoy {

inline FileIdentity IdentityOf(const struct stat &st)
{
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.index = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

} // namespace kelvoy
