// The user's own log folder on Windows, for a run whose folder beside the
// executable cannot be written: "Dunmarrow\log" in the local
// application-data folder, and the folders made for it. Runs in the
// throw-away Wine prefix of the build tree.

#include "make_directories.h"
#include "user_log_dir.h"
#include "win_util.h"
#include "wintest_doctest.h"

#include <shlobj.h>

// The folder is "Dunmarrow\log" in what the shell names the local application-data folder.
TEST_CASE("local_app_data_folder")
{
    wchar_t local[MAX_PATH + 1] = {};
    REQUIRE_MESSAGE(::SHGetSpecialFolderPathW(nullptr, local, CSIDL_LOCAL_APPDATA, FALSE) != 0, "the shell's folder");
    const std::string folder = kelvoy::UserLogDir();
    CHECK_MESSAGE(folder == wintest::Utf8(local) + "\\Dunmarrow\\log", "UserLogDir() is " << folder);
}

// Missing folders are made one after another below an existing one, with
// Chinese names; a file in the way fails with the system's words.
TEST_CASE("make_directories")
{
    wintest::TempDir temp(L"日志");
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring dir = temp.Path() + L"\\状态\\Dunmarrow\\log";
    std::string error;
    CHECK_MESSAGE(kelvoy::MakeDirectories(wintest::Utf8(dir), true, error), "made: " << error);
    CHECK_MESSAGE(wintest::IsDirectory(dir), "the folder exists");
    CHECK_MESSAGE(kelvoy::MakeDirectories(wintest::Utf8(temp.Path() + L"/状态/Dunmarrow/log"), true, error),
                  "an existing folder, named with '/', is fine: " << error);

    const std::wstring file = temp.Path() + L"\\file";
    REQUIRE_MESSAGE(wintest::WriteBytes(file, "x"), "a file");
    error.clear();
    CHECK_MESSAGE(!kelvoy::MakeDirectories(wintest::Utf8(file + L"\\log"), true, error), "nothing below a file");
    CHECK_MESSAGE(!error.empty(), "a cause is given");
    CHECK_MESSAGE(wintest::IsFile(file), "the file stays");
}
