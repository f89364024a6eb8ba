// The application-data seam on Windows: the folder comes from the shell as
// the system gives it, and the launcher data paths formed from it with "/"
// reach the file system. Runs in the throw-away Wine prefix of the build tree.

#include "app_data_dir.h"
#include "win_check.h"
#include "win_util.h"

#include <filesystem>

#include <shlobj.h>

namespace {

struct Candidate {
    const char *company;
    const char *suffix; // as discovery appends it to the folder, "/" separated
};

// The four launcher editions' data directories below the folder.
const Candidate kCandidates[] = {
    {"Pellwick", "/Pellwick/Orvex/1_1/data"},
    {"Pellwick", "/Pellwick/Orvex/1_2/data"},
    {"Pellwick", "/Pellwick/Orvex/standalone/14_0/zund_cn/Rm7Qw2Lp9Z/data"},
    {"Larksett", "/Larksett/Orvex/1_0/data"},
};

std::wstring ShellFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE))
        return std::wstring();
    return buffer;
}

std::wstring UserName()
{
    wchar_t buffer[256] = {};
    DWORD size = 256;
    return ::GetUserNameW(buffer, &size) ? std::wstring(buffer) : std::wstring();
}

std::wstring Native(std::wstring path)
{
    for (auto &c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// The seam returns exactly what the shell reports, as UTF-8.
void FolderIsTheShellFolder(WinCheck &check)
{
    check.Case("folder_is_the_shell_folder");
    const std::string folder = kelvoy::AppDataDir();
    WIN_CHECK(check, !folder.empty(), "AppDataDir() is not empty");
    WIN_CHECK_EQ(check, folder, wintest::Utf8(ShellFolder()), "AppDataDir() equals SHGetSpecialFolderPathW");
}

// Under Wine the folder is the user's roaming folder in native form.
void FolderIsRoamingFolder(WinCheck &check)
{
    check.Case("folder_is_roaming_folder");
    const std::string folder = kelvoy::AppDataDir();
    const std::string expected = "C:\\users\\" + wintest::Utf8(UserName()) + "\\AppData\\Roaming";
    WIN_CHECK_EQ(check, folder, expected, "roaming folder");
    WIN_CHECK(check, folder.find('/') == std::string::npos, "native separators only");
    WIN_CHECK(check, !folder.empty() && folder.back() != '\\', "no trailing separator");
    WIN_CHECK(check, wintest::IsDirectory(wintest::Wide(folder)), "the folder exists");
}

// A data directory created below the folder is found through the candidate
// path that discovery forms from the seam's folder with "/" separators.
void CandidatesReachFileSystem(WinCheck &check)
{
    const std::string folder = kelvoy::AppDataDir();
    for (const auto &candidate : kCandidates) {
        check.Case(std::string("candidate ") + candidate.suffix);
        const std::wstring path = wintest::Wide(folder + candidate.suffix);
        const std::wstring companyDir = wintest::Wide(folder) + L"\\" + wintest::Wide(candidate.company);
        if (!WIN_CHECK(check, !wintest::IsDirectory(companyDir), "the prefix holds no launcher data yet"))
            continue;
        WIN_CHECK(check, !wintest::IsDirectory(path), "candidate absent before creation");
        WIN_CHECK_EQ(check, ::SHCreateDirectoryExW(nullptr, Native(path).c_str(), nullptr), ERROR_SUCCESS,
                     "create the data directory natively");
        WIN_CHECK(check, wintest::IsDirectory(path), "candidate with '/' separators is a directory");
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(companyDir), ec);
        WIN_CHECK(check, !wintest::IsDirectory(path), "candidate gone after clean-up");
    }
}

} // namespace

int main()
{
    WinCheck check("test_app_data_dir");
    FolderIsTheShellFolder(check);
    FolderIsRoamingFolder(check);
    CandidatesReachFileSystem(check);
    return check.Finish();
}
