// A stand-in for Windows Explorer, built as explorer.exe beside the Windows
// Open Log Folder test: Windows looks for a program started by bare name in
// the starting program's own folder first, so Open Log Folder starts this one.
// It appends one record per start to the file named by KELVOY_TEST_RECORD, in
// UTF-8, written at once: "cwd=<working directory>", then one line per
// argument as Windows splits the command line, then "<end>".
#include <string>

#include <windows.h>
#include <shellapi.h>

namespace {

std::string Utf8(const wchar_t *text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

} // namespace

int main()
{
    wchar_t record[MAX_PATH * 4];
    if (::GetEnvironmentVariableW(L"KELVOY_TEST_RECORD", record, MAX_PATH * 4) == 0)
        return 2;
    wchar_t cwd[MAX_PATH * 4];
    ::GetCurrentDirectoryW(MAX_PATH * 4, cwd);

    std::string out = "cwd=" + Utf8(cwd) + "\n";
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i)
        out += Utf8(argv[i]) + "\n";
    ::LocalFree(argv);
    out += "<end>\n";

    HANDLE file = ::CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == out.size() ? 0 : 4;
}
