/*
 * Makes and checks files and directories through the Win32 API, refusing reparse points where it
 * inspects an existing entry. New directories get their access list from UserOnlyDescriptor, and
 * the age check compares a directory's owner with the SIDs in the process token. OwnFile holds one
 * handle, null while closed: Open stores it only after the opened object proved to be a plain disk
 * file. Size, ReadAt and Append use that handle without a check of their own, so a successful Open
 * has to come first.
 */
#include "private_files.h"

#include <cstdint>
#include <random>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "last_error.h"
#include "native_path.h"

namespace kelvoy {

using kelvoy::LastErrorText;

namespace {

// Joins the halves of a FILETIME into one count of 100 ns ticks. The high half is widened before
// the shift, or its bits would be lost: high 1 and low 5 give 4294967301.
std::int64_t Ticks(const FILETIME &time)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The SIDs a new object of this process gets as owner: the user, or the
// token's default owner (an elevated administrator's objects belong to the
// Administrators group).
bool IsOwnSid(PSID owner)
{
    HANDLE token = nullptr;
    // When the token cannot be opened the owner counts as foreign, so doubt ends in a no.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    bool own = false;
    for (const TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        // This first call has no buffer and only reports the size needed; the second fills the
        // buffer. The SID found points into that buffer, so it has to be compared before the round
        // ends.
        GetTokenInformation(token, which, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size == 0 || !GetTokenInformation(token, which, &buffer[0], size, &size))
            continue;
        const PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER *>(&buffer[0])->User.Sid
                                            : reinterpret_cast<TOKEN_OWNER *>(&buffer[0])->Owner;
        own = own || EqualSid(owner, sid);
    }
    CloseHandle(token);
    return own;
}

// A security descriptor that lets this user alone in, inherited by
// everything made inside (the log folder beside the program may be shared).
class UserOnlyDescriptor {
public:
    // Goes from the token to the user's SID, to its text form, to an SDDL string and from there to
    // the descriptor. A step that fails leaves descriptor_ null, which Attributes() checks.
    UserOnlyDescriptor()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        wchar_t *sid = nullptr;
        if (size > 0 && GetTokenInformation(token, TokenUser, &buffer[0], size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(&buffer[0])->User.Sid, &sid)) {
            // In this SDDL, D: begins the access list and P keeps out entries inherited from the
            // parent folder. The one entry allows (A) full file access (FA) to the user's SID and
            // is passed on to files and subdirectories (OICI).
            const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
        attributes_.nLength = sizeof(attributes_);
        // The structure only points to the descriptor, so this object must outlive the call that
        // is given Attributes().
        attributes_.lpSecurityDescriptor = descriptor_;
    }
    ~UserOnlyDescriptor()
    {
        if (descriptor_)
            LocalFree(descriptor_);
    }
    // A copy would free the same descriptor a second time.
    UserOnlyDescriptor(const UserOnlyDescriptor &) = delete;
    UserOnlyDescriptor &operator=(const UserOnlyDescriptor &) = delete;

    // Null (the folder's inherited access) when no descriptor could be built.
    SECURITY_ATTRIBUTES *Attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

bool IsOwnPath(const std::filesystem::path &path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // owner points into descriptor, so the comparison has to come before LocalFree, and owner is
    // not freed by itself.
    const bool own = owner && IsOwnSid(owner);
    LocalFree(descriptor);
    return own;
}

} // namespace

std::filesystem::path SystemTempFolder()
{
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // On success the length leaves out the terminator; a value beyond the buffer is the size that
    // would have been needed. Either failure gives an empty path, which callers have to expect.
    if (length == 0 || length > MAX_PATH + 1)
        return std::filesystem::path();
    return std::filesystem::path(std::wstring(buffer, length));
}

bool WriteNewFile(const std::filesystem::path &path, const std::string &bytes, std::string &error)
{
    // CREATE_NEW fails when the name is taken, so nothing existing is overwritten. Share mode 0
    // keeps others from opening the file until it is closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastErrorText();
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        // WriteFile counts in a DWORD, so a piece is at most 1 GiB: 2.5 GiB goes out as 1, 1 and
        // 0.5 GiB when each piece is taken whole.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        // A write that succeeds with zero bytes ends the loop as a failure, since done would never
        // advance.
        if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0) {
            // Read before CloseHandle, which could replace the last error.
            error = LastErrorText();
            CloseHandle(file);
            return false;
        }
        done += put;
    }
    if (!CloseHandle(file)) {
        error = LastErrorText();
        return false;
    }
    return true;
}

bool MakeUniqueDirectory(const std::filesystem::path &base, const std::string &prefix, std::filesystem::path &made,
                         std::string &error)
{
    std::random_device entropy;
    // CreateDirectoryW itself finds out whether a name is free, so no one can take it between a
    // check and the creation. Only a taken name leads to another try with new numbers; any other
    // error ends the search at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path candidate =
            base / (prefix + std::to_string(entropy()) + "-" + std::to_string(entropy()));
        UserOnlyDescriptor access;
        if (CreateDirectoryW(candidate.c_str(), access.Attributes())) {
            made = candidate;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            error = LastErrorText();
            return false;
        }
    }
    error = "no unused name after 16 tries";
    return false;
}

bool EnsureOwnDirectory(const std::filesystem::path &dir, std::string &error)
{
    UserOnlyDescriptor access;
    if (CreateDirectoryW(dir.c_str(), access.Attributes()))
        return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        error = LastErrorText();
        return false;
    }
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    // These are the attributes of the entry itself: a junction or directory link carries both the
    // directory and the reparse flag, and the second one gets it refused.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = "exists and is not a directory";
        return false;
    }
    return true;
}

bool IsDirectoryItself(const std::filesystem::path &path)
{
    // GetFileAttributesW does not follow a link, so a link to a directory answers false, as does a
    // missing path.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsOwnDirectoryOlderThan(const std::filesystem::path &path, std::chrono::seconds age)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    FILETIME nowTime{};
    GetSystemTimeAsFileTime(&nowTime);
    const std::int64_t ticksPerSecond = 10000000;
    // For an age of 60 seconds the limit lies 600000000 ticks before now; a last write exactly on
    // the limit still counts as old enough.
    if (Ticks(data.ftLastWriteTime) > Ticks(nowTime) - age.count() * ticksPerSecond)
        return false;
    // The owner is looked up only once type and age fit; a failed lookup answers false.
    return IsOwnPath(path);
}

OwnFile::~OwnFile()
{
    Close();
}

OwnFile::OpenResult OwnFile::Open(const std::string &path, Mode mode)
{
    Close();
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link (any reparse point) itself,
    // dangling or not, so nothing is read, written or made where it points;
    // it is refused below. FILE_SHARE_DELETE lets the log's rotation rename
    // the file while it is open.
    const std::wstring native = NativePath(path).wstring();
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the end of the file, so
    // Append keeps no offset. FILE_READ_ATTRIBUTES is for the queries made through the handle,
    // below and in Size.
    const DWORD access = mode == Mode::Read ? GENERIC_READ : FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    const auto open = [&](DWORD disposition) {
        return ::CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE handle = open(OPEN_EXISTING);
    // The error is read straight after each open, before another call can replace it.
    // ERROR_SUCCESS stands for a valid handle and skips the creation below.
    DWORD code = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    // Made only where nothing is: Wine follows a Unix link whatever the
    // flag, so OPEN_ALWAYS there would make a file where a dangling one
    // points; CREATE_NEW fails on it (O_EXCL).
    if (mode == Mode::Append && code == ERROR_FILE_NOT_FOUND) {
        handle = open(CREATE_NEW);
        code = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
        if (code == ERROR_FILE_EXISTS) {
            // Made meanwhile by another, or Wine's dangling link: only the
            // first opens now.
            handle = open(OPEN_EXISTING);
            code = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
            // CREATE_NEW found the name taken, yet nothing can be opened behind it; this pair of
            // answers is reported as a link.
            if (code == ERROR_FILE_NOT_FOUND) {
                error_ = "is a link, not followed";
                return OpenResult::NotPlain;
            }
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = ErrorText(code);
        // Missing is an answer for reading only. When appending, a missing parent folder ends as
        // Failed, because the file was to be made.
        const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return missing && mode == Mode::Read ? OpenResult::Missing : OpenResult::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Asked of the handle, not the path, so a rename after the open cannot change which object is
    // checked.
    if (!::GetFileInformationByHandle(handle, &info)) {
        error_ = LastErrorText();
        ::CloseHandle(handle);
        return OpenResult::Failed;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ::CloseHandle(handle);
        error_ = "is a link, not followed";
        return OpenResult::NotPlain;
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(handle);
        error_ = "is not a regular file";
        return OpenResult::NotPlain;
    }
    handle_ = handle;
    return OpenResult::Opened;
}

void OwnFile::Close()
{
    // Null alone means closed: Open returns before it could store INVALID_HANDLE_VALUE. Resetting
    // to null makes a second Close, or the destructor after it, do nothing.
    if (!handle_)
        return;
    ::CloseHandle(handle_);
    handle_ = nullptr;
}

bool OwnFile::IsOpen() const
{
    return handle_ != nullptr;
}

std::int64_t OwnFile::Size()
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size)) {
        error_ = LastErrorText();
        // -1 marks the failure because 0 is the size of an empty file.
        return -1;
    }
    return size.QuadPart;
}

std::int64_t OwnFile::ReadAt(std::int64_t offset, char *buffer, std::int64_t size)
{
    OVERLAPPED at{};
    // The offset travels in two 32-bit halves: 5 GiB becomes OffsetHigh 1 and Offset 1073741824.
    // The read starts there, wherever the file pointer stands.
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    // One call reads at most 1 GiB, so a larger request comes back short and the caller has to ask
    // again from the new offset.
    const DWORD wanted = size > (1 << 30) ? DWORD(1) << 30 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(handle_, buffer, wanted, &got, &at)) {
        // A read at or past the end given by offset fails with this code; it becomes 0, the usual
        // sign for the end of the file.
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        error_ = LastErrorText();
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

bool OwnFile::Append(const char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const std::size_t left = size - done;
        // Capped at 1 GiB to fit the DWORD; the loop sends the rest, and a piece taken only in
        // part is continued from done.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!::WriteFile(handle_, data + done, chunk, &put, nullptr) || put == 0) {
            error_ = LastErrorText();
            return false;
        }
        done += put;
    }
    return true;
}

} // namespace kelvoy
