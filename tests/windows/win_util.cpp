/*
 * Wraps Win32 calls for files, text conversion, child processes and named events, reporting
 * failure through return values or an empty state instead of throwing Win32 errors. The classes
 * own what they acquire: a folder or handle is kept only if its creation succeeded, and each
 * destructor tests for that before releasing it.
 */
#include "win_util.h"

#include <filesystem>

namespace wintest {

std::wstring Wide(const std::string &utf8)
{
    if (utf8.empty())
        return std::wstring();
    // The first call only measures. With an explicit length, n counts no terminator: the two UTF-8
    // bytes C3 A9 give n = 1. A length of 0 is an error to this API, hence the early return for
    // empty text.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring &wide)
{
    if (wide.empty())
        return std::string();
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool IsDirectory(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadBytes(const std::wstring &path, bool *ok)
{
    if (ok)
        *ok = false;
    // Sharing read, write and delete lets the file be read while another process has it open for
    // writing.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    bool good = true;
    // A successful read of 0 bytes means end of file and leaves good true; a failed read leaves it
    // false. After a failure the bytes read so far are still returned, so only ok tells the two
    // apart.
    while ((good = ::ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0)
        bytes.append(chunk, got);
    ::CloseHandle(file);
    if (ok)
        *ok = good;
    return bytes;
}

bool WriteBytes(const std::wstring &path, const std::string &bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool good =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    ::CloseHandle(file);
    return good;
}

long long FileSize(const std::wstring &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    // The cast comes before the shift because the high half is a 32-bit DWORD. High 1 and low 5
    // give 4294967301.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring ProgramDir()
{
    wchar_t buffer[32768] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, 32768);
    std::wstring path(buffer, n);
    const auto pos = path.find_last_of(L"\\/");
    return pos == std::wstring::npos ? std::wstring(L".") : path.substr(0, pos);
}

std::vector<std::wstring> Arguments()
{
    int count = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    for (int i = 0; argv && i < count; ++i)
        args.emplace_back(argv[i]);
    ::LocalFree(argv);
    return args;
}

TempDir::TempDir(const std::wstring &label)
{
    static int counter = 0;
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0)
        return;
    std::wstring base(temp, n);
    if (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    // The process id separates concurrent programs and the counter separates folders within one.
    const std::wstring path = base + L"\\kelvoy " + label + L" " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    // Creation fails if the name already exists. path_ then stays empty, so the destructor cannot
    // remove a folder this object did not create.
    if (::CreateDirectoryW(path.c_str(), nullptr))
        path_ = path;
}

TempDir::~TempDir()
{
    if (path_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path_), ec);
}

namespace {

// Quoting that CommandLineToArgvW undoes exactly: backslashes double only
// before a quote (or the closing quote), quotes are escaped.
std::wstring Quote(const std::wstring &arg)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The pending backslashes are doubled and one more escapes the quote: one backslash before
        // a quote becomes three. Before other characters they are copied unchanged.
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

} // namespace

Child::Child(const std::wstring &program, const std::vector<std::wstring> &args, bool debugged)
{
    // The program is repeated as the first word so that the child finds it in argv[0]. The string
    // is not const because CreateProcessW may modify the command line buffer.
    std::wstring commandLine = Quote(program);
    for (const auto &arg : args)
        commandLine += L" " + Quote(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const DWORD flags = debugged ? DEBUG_ONLY_THIS_PROCESS : 0;
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                          &startup, &info))
        return;
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
}

Child::~Child()
{
    if (process_)
        ::CloseHandle(process_);
}

int Child::Wait()
{
    if (!process_)
        return -1;
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_, &code))
        return -1;
    return static_cast<int>(code);
}

// CreateEventW opens the event if the name already exists, so either process may come first.
// Manual reset keeps it signalled, so a Set() before the other side waits is not lost.
NamedEvent::NamedEvent(const std::wstring &name) : event_(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()))
{}

NamedEvent::~NamedEvent()
{
    if (event_)
        ::CloseHandle(event_);
}

void NamedEvent::Set()
{
    if (event_)
        ::SetEvent(event_);
}

bool NamedEvent::WaitWhileAlive(HANDLE child)
{
    if (!event_)
        return false;
    // The event comes first because the lowest signalled index is returned: if the child set it
    // and then exited, the result is still true.
    HANDLE handles[2] = {event_, child};
    return ::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

bool NamedEvent::Wait()
{
    return event_ && ::WaitForSingleObject(event_, INFINITE) == WAIT_OBJECT_0;
}

} // namespace wintest
