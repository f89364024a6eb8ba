// The application-data seam on Windows: the folder comes from the shell as
// the system gives it, and the launcher data paths formed from it with "/"
// reach the file system. Runs in the throw-away Wine prefix of the build tree.

#include "app_data_dir.h"
#include "win_util.h"
#include "wintest_doctest.h"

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

} // namespace

// The seam returns exactly what the shell reports, as UTF-8.
TEST_CASE("folder_is_the_shell_folder")
{
    const std::string folder = kelvoy::AppDataDir();
    CHECK_MESSAGE(!folder.empty(), "AppDataDir() is not empty");
    CHECK_MESSAGE(folder == wintest::Utf8(ShellFolder()), "AppDataDir() equals SHGetSpecialFolderPathW");
}

// Under Wine the folder is the user's roaming folder in native form.
TEST_CASE("folder_is_roaming_folder")
{
    const std::string folder = kelvoy::AppDataDir();
    const std::string expected = "C:\\users\\" + wintest::Utf8(UserName()) + "\\AppData\\Roaming";
    CHECK_MESSAGE(folder == expected, "roaming folder");
    CHECK_MESSAGE(folder.find('/') == std::string::npos, "native separators only");
    CHECK_MESSAGE((!folder.empty() && folder.back() != '\\'), "no trailing separator: " << folder);
    CHECK_MESSAGE(wintest::IsDirectory(wintest::Wide(folder)), "the folder exists");
}

// A data directory created below the folder is found through the candidate
// path that discovery forms from the seam's folder with "/" separators.
TEST_CASE("candidates_reach_file_system")
{
    const std::string folder = kelvoy::AppDataDir();
    for (const auto &candidate : kCandidates) {
        INFO("candidate " << candidate.suffix);
        const std::wstring path = wintest::Wide(folder + candidate.suffix);
        const std::wstring companyDir = wintest::Wide(folder) + L"\\" + wintest::Wide(candidate.company);
        const bool noLauncherData = !wintest::IsDirectory(companyDir);
        CHECK_MESSAGE(noLauncherData, "the prefix holds no launcher data yet");
        if (!noLauncherData)
            continue;
        CHECK_MESSAGE(!wintest::IsDirectory(path), "candidate absent before creation");
        CHECK_MESSAGE(::SHCreateDirectoryExW(nullptr, Native(path).c_str(), nullptr) == ERROR_SUCCESS,
                      "create the data directory natively");
        CHECK_MESSAGE(wintest::IsDirectory(path), "candidate with '/' separators is a directory");
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(companyDir), ec);
        CHECK_MESSAGE(!wintest::IsDirectory(path), "candidate gone after clean-up");
    }
}
