#pragma once

// What the Windows removal shares with the Windows read-only file; included by
// those two files only.

#include <windows.h>

#include <cstdint>

#include "read_only_file.h"

namespace kelvoy {

inline std::int64_t Join(DWORD high, DWORD low)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

inline bool IdentityOf(HANDLE handle, FileIdentity &identity, DWORD *attributes = nullptr)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    if (attributes)
        *attributes = info.dwFileAttributes;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = static_cast<std::uint64_t>(Join(info.nFileIndexHigh, info.nFileIndexLow));
    identity.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    identity.modified = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)))
        return false;
    identity.changed = basic.ChangeTime.QuadPart;
    return true;
}

// Every sharing mode: the launcher may go on reading, writing, renaming or
// deleting the file while it is read.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace kelvoy
