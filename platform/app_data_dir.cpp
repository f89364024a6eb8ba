/*
 * Finds the roaming application data folder: from the shell on Windows, elsewhere from APPDATA or,
 * failing that, inside a Wine prefix. An empty string means none was found.
 */
#include "app_data_dir.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "native_path.h"
#else
#include "environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvoy {

#ifdef _WIN32

std::string AppDataDir()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE))
        return std::string();
    return Utf8Path(std::filesystem::path(buffer));
}

#else

namespace {

bool IsDirectory(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UserName()
{
    std::string user = EnvironmentValue("USER");
    if (!user.empty())
        return user;
    // The name is copied because a later getpwuid call may overwrite the record.
    if (const passwd *pw = ::getpwuid(::getuid()))
        return pw->pw_name ? std::string(pw->pw_name) : std::string();
    return std::string();
}

} // namespace

std::string AppDataDir()
{
    // A non-empty APPDATA is returned as it stands; only the path built below is checked to be a
    // directory.
    const std::string appData = EnvironmentValue("APPDATA");
    if (!appData.empty())
        return appData;

    std::string prefix = EnvironmentValue("WINEPREFIX");
    if (prefix.empty()) {
        const std::string home = EnvironmentValue("HOME");
        if (home.empty())
            return std::string();
        prefix = home + "/.wine";
    }
    const std::string user = UserName();
    if (user.empty())
        return std::string();
    // With WINEPREFIX empty, HOME /home/u and USER u, this gives
    // /home/u/.wine/drive_c/users/u/AppData/Roaming.
    const std::string roaming = prefix + "/drive_c/users/" + user + "/AppData/Roaming";
    return IsDirectory(roaming) ? roaming : std::string();
}

#endif

} // namespace kelvoy
