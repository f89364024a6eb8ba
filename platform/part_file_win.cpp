/*
 * Reads one part through a Windows handle and removes a file only while its identity still
 * matches. Open stores the handle only after its checks passed, and null in handle_ means closed
 * to the other methods. Identity and RemoveIfUnchanged both use IdentityOf, so the values they
 * compare come from the same fields.
 */
#include "platform/part_file.h"

#include <windows.h>

#include "platform/native_path.h"

namespace kelvoy {

namespace {

// Windows hands out 64-bit values as two 32-bit halves: high 1 and low 2 give 4294967298. The high
// half is widened first, since shifting a DWORD by 32 is undefined.
std::int64_t Join(DWORD high, DWORD low)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// On failure neither identity nor attributes is touched. attributes may be null when the caller
// needs only the identity.
bool IdentityOf(HANDLE handle, FileIdentity &identity, DWORD *attributes = nullptr)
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
    return true;
}

// Every sharing mode: the launcher may go on reading, writing, renaming or
// deleting the part while it is checked.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

PartFile::~PartFile()
{
    Close();
}

bool PartFile::Open(const std::string &path)
{
    Close();
    const HANDLE handle = ::CreateFileW(NativePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so it must not reach handle_,
    // where it would pass for an open file. A directory fails here too, as the flag needed to open
    // one is not given.
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return false;
    }
    handle_ = handle;
    return true;
}

bool PartFile::IsOpen() const
{
    return handle_ != nullptr;
}

void PartFile::Close()
{
    if (!handle_)
        return;
    ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

std::int64_t PartFile::Read(char *buffer, std::int64_t size)
{
    if (!handle_ || size < 0)
        return -1;
    // ReadFile takes a 32-bit count, so one call asks for at most 0x40000000 bytes (1 GiB). A
    // larger request comes back short, and the caller reads on.
    const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(static_cast<HANDLE>(handle_), buffer, ask, &got, nullptr))
        return -1;
    return static_cast<std::int64_t>(got);
}

bool PartFile::Identity(FileIdentity &identity) const
{
    return handle_ && IdentityOf(static_cast<HANDLE>(handle_), identity);
}

RemoveResult RemoveIfUnchanged(const std::string &path, const FileIdentity &expected)
{
    const std::wstring native = NativePath(path).wstring();
    // No access rights asked: only the file's identity is read.
    const HANDLE handle = ::CreateFileW(native.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? RemoveResult::Missing
                                                                               : RemoveResult::Failed;
    }
    FileIdentity now;
    DWORD attributes = 0;
    const bool known = IdentityOf(handle, now, &attributes);
    ::CloseHandle(handle);
    if (!known)
        return RemoveResult::Failed;
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened above, so one now standing at the path
    // is reported as Changed rather than Failed.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || now != expected)
        return RemoveResult::Changed;
    if (::DeleteFileW(native.c_str()))
        return RemoveResult::Removed;
    // Another process may have removed the file since it was compared; that counts as missing.
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? RemoveResult::Missing : RemoveResult::Failed;
}

} // namespace kelvoy
