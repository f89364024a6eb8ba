/*
 * Reads an existing disk file through one handle, which Open stores in handle_ only after checking
 * its type; null means closed. Read continues from the handle's file pointer and Rewind sets it
 * back to the start, while ReadPrefix passes its own offsets. Identity asks the open handle, not
 * the path.
 */
#include "read_only_file.h"
#include "read_only_file_win.h"

#include <windows.h>

#include "last_error.h"
#include "native_path.h"

namespace kelvoy {

namespace {

// ReadFile takes at most a DWORD; reads are cut to 1 GiB.
const DWORD kMaxRead = 0x40000000;

} // namespace

ReadOnlyFile::~ReadOnlyFile()
{
    Close();
}

ReadOnlyFile::OpenResult ReadOnlyFile::Open(const std::string &path, Access access)
{
    Close();
    const std::wstring native = NativePath(path).wstring();
    // The sequential hint has to be given when the file is opened; it cannot be added to the
    // handle later.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (access == Access::Sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    const HANDLE handle =
        ::CreateFileW(native.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved before GetFileAttributesW below, which could replace the last error.
        const DWORD code = ::GetLastError();
        error_ = ErrorText(code);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return OpenResult::Missing;
        // Opening a directory this way is refused with "access denied".
        const DWORD attributes = ::GetFileAttributesW(native.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            error_ = "not a regular file";
        return OpenResult::Failed;
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        error_ = "not a regular file";
        ::CloseHandle(handle);
        return OpenResult::Failed;
    }
    handle_ = handle;
    return OpenResult::Opened;
}

void ReadOnlyFile::Close()
{
    if (!handle_)
        return;
    ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

std::int64_t ReadOnlyFile::Read(char *buffer, std::int64_t size)
{
    if (!handle_ || size < 0)
        return -1;
    // A request above 1 GiB comes back short, so the caller reads on until it gets 0.
    const DWORD ask = size > kMaxRead ? kMaxRead : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(static_cast<HANDLE>(handle_), buffer, ask, &got, nullptr)) {
        error_ = LastErrorText();
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

bool ReadOnlyFile::Rewind()
{
    LARGE_INTEGER start{};
    if (handle_ && ::SetFilePointerEx(static_cast<HANDLE>(handle_), start, nullptr, FILE_BEGIN))
        return true;
    error_ = LastErrorText();
    return false;
}

// Does nothing: the read-ahead hint is given in Open.
void ReadOnlyFile::Prefetch(std::int64_t, std::int64_t)
{}

bool ReadOnlyFile::ReadPrefix(std::uint64_t count, std::string &bytes)
{
    bytes.assign(static_cast<size_t>(count), '\0');
    std::uint64_t done = 0;
    while (done < count) {
        // A fresh offset for each piece, split into 32-bit halves. On a synchronous handle such a
        // read also moves the file pointer, so call Rewind before a Read that is to start at the
        // first byte.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done & 0xffffffffu);
        at.OffsetHigh = static_cast<DWORD>(done >> 32);
        const std::uint64_t left = count - done;
        const DWORD chunk = left > kMaxRead ? kMaxRead : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(static_cast<HANDLE>(handle_), &bytes[static_cast<size_t>(done)], chunk, &got, &at)) {
            const DWORD code = ::GetLastError();
            // Reaching the end can show up as this error or as a read of 0 bytes. Both become got
            // == 0, so a short file gives one and the same text below.
            if (code != ERROR_HANDLE_EOF) {
                error_ = ErrorText(code);
                return false;
            }
            got = 0;
        }
        if (got == 0) {
            error_ = "the file ended after " + std::to_string(done) + " of " + std::to_string(count) + " bytes";
            return false;
        }
        done += got;
    }
    return true;
}

bool ReadOnlyFile::Identity(FileIdentity &identity)
{
    // The helper returns false straight after the query that failed, so the last error is still
    // that query's. identity may be partly filled by then; use it only on true.
    if (!IdentityOf(static_cast<HANDLE>(handle_), identity)) {
        error_ = LastErrorText();
        return false;
    }
    return true;
}

} // namespace kelvoy
