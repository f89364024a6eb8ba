#include "safe_removal.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "last_error.h"
#include "linux_file_systems.h"
#include "native_path.h"
#include "read_only_file_win.h"
#include "wine_host_win.h"

namespace kelvoy {

namespace {

RefusalCause RefusalCauseOf(DWORD code)
{
    switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return RefusalCause::InUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return RefusalCause::AccessDenied;
    default:
        return RefusalCause::Other;
    }
}

// What was found at a path opened to be removed or renamed by handle.
enum class Found { Expected, Missing, Changed, Failed };

// Opens path for deletion or renaming and compares the file with expected,
// so the file compared is the file then changed through handle (open unless
// Missing or Failed came at the open; the caller closes it). A link is opened
// as itself: its identity is never the part's, so it is kept rather than the
// file it points to changed.
// failure, when given, gets the system's error code of a Failed open.
Found OpenExpected(const std::string &path, const FileIdentity &expected, HANDLE &handle, std::string &error,
                   DWORD *failure = nullptr)
{
    handle = ::CreateFileW(NativePath(path).wstring().c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        error = ErrorText(code);
        if (failure)
            *failure = code;
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Found::Missing : Found::Failed;
    }
    FileIdentity now;
    DWORD attributes = 0;
    if (!IdentityOf(handle, now, &attributes)) {
        const DWORD code = ::GetLastError();
        error = ErrorText(code);
        if (failure)
            *failure = code;
        return Found::Failed;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 || now != expected)
        return Found::Changed;
    return Found::Expected;
}

} // namespace

namespace {

// The name of the file system that holds the file open as handle (at path)
// when a write to the file may pass this process unseen: a remote drive, a
// file system other than NTFS or ReFS; under Wine, Linux's type for the mount
// that really holds it, or a stand-in name where that cannot be told. Empty
// where the file system shows every write.
std::string FileSystemMissingWrites(HANDLE handle, const std::string &path)
{
    const std::wstring native = NativePath(path).wstring();
    if (RunningUnderWine()) {
        const std::string unixPath = WineUnixPath(native);
        const std::string entry = unixPath.empty() ? std::string() : MountEntryOf(unixPath);
        return entry.empty() ? std::string("a file system Wine does not name")
                             : kelvoy::FileSystemMissingWrites(MountTypeOf(entry));
    }
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(native.c_str(), volume, MAX_PATH))
        return "a drive that cannot be told";
    if (::GetDriveTypeW(volume) == DRIVE_REMOTE || (volume[0] == L'\\' && volume[1] == L'\\' && volume[2] != L'?'))
        return "a network drive";
    wchar_t name[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH))
        return "a file system that cannot be told";
    if (::_wcsicmp(name, L"NTFS") == 0 || ::_wcsicmp(name, L"ReFS") == 0)
        return std::string();
    std::string text;
    for (const wchar_t *c = name; *c; ++c)
        text += *c < 0x80 ? static_cast<char>(*c) : '?'; // file system names are ASCII
    return text;
}

} // namespace

Removal RemoveIfUnchanged(const std::string &path, const FileIdentity &expected, const RemovalGuard &guard)
{
    Removal removal;
    const auto stopped = [&guard]() { return guard.stopRequested && guard.stopRequested(); };
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD failure = ERROR_SUCCESS;
    switch (OpenExpected(path, expected, handle, removal.error, &failure)) {
    case Found::Expected: {
        if (stopped()) {
            removal.result = RemoveResult::Stopped;
            break;
        }
        const std::string missesWrites = FileSystemMissingWrites(handle, path);
        if (!missesWrites.empty()) {
            removal.result = RemoveResult::Unconfirmed;
            removal.error = "the folder is on " + missesWrites + ", where a write can pass unseen";
            if (!guard.confirm)
                break;
            ReadOnlyFile again;
            FileIdentity opened;
            if (again.Open(path, ReadOnlyFile::Access::Sequential) != ReadOnlyFile::OpenResult::Opened ||
                !again.Identity(opened) || !opened.SameFile(expected)) {
                removal.result = RemoveResult::Changed;
                break;
            }
            if (!guard.confirm(again, missesWrites)) {
                removal.error =
                    "it was not proven corrupt once more on " + missesWrites + ", where a write can pass unseen";
                if (stopped())
                    removal.result = RemoveResult::Stopped;
                break;
            }
            again.Close();
            FileIdentity now;
            if (!IdentityOf(handle, now) || now != expected) {
                removal.result = RemoveResult::Changed;
                break;
            }
            if (stopped()) {
                removal.result = RemoveResult::Stopped;
                break;
            }
        }
        // The file goes when the last handle to it is closed, as with DeleteFileW.
        FILE_DISPOSITION_INFO disposition{TRUE};
        if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition))) {
            removal.result = RemoveResult::Removed;
        } else {
            failure = ::GetLastError();
            removal.result = RemoveResult::Failed;
            removal.error = ErrorText(failure);
        }
        break;
    }
    case Found::Missing:
        removal.result = RemoveResult::Missing;
        break;
    case Found::Changed:
        removal.result = RemoveResult::Changed;
        break;
    case Found::Failed:
        break;
    }
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    if (removal.result == RemoveResult::Failed)
        removal.cause = RefusalCauseOf(failure);
    return removal;
}

Restoral RestoreIfUnchanged(const std::string &aside, const std::string &path, const FileIdentity &expected)
{
    Restoral restoral;
    HANDLE handle = INVALID_HANDLE_VALUE;
    switch (OpenExpected(aside, expected, handle, restoral.error)) {
    case Found::Expected: {
        // FILE_RENAME_INFO ends in the new name, of any length.
        const std::wstring to = NativePath(path).wstring();
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
        auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
        std::copy(to.begin(), to.end(), rename->FileName);
        if (::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
            restoral.result = RestoreResult::Restored;
        } else {
            const DWORD code = ::GetLastError();
            restoral.error = ErrorText(code);
            restoral.result = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? RestoreResult::NameTaken
                                                                                        : RestoreResult::Failed;
        }
        break;
    }
    case Found::Missing:
        restoral.result = RestoreResult::Missing;
        break;
    case Found::Changed:
        restoral.result = RestoreResult::Changed;
        break;
    case Found::Failed:
        break;
    }
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    return restoral;
}

} // namespace kelvoy
