#include "app_data_dir.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "native_path.h"
#else
#include <cstdlib>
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

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsDirectory(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UserName()
{
    std::string user = Environment("USER");
    if (!user.empty())
        return user;
    if (const passwd *pw = ::getpwuid(::getuid()))
        return pw->pw_name ? std::string(pw->pw_name) : std::string();
    return std::string();
}

} // namespace

std::string AppDataDir()
{
    const std::string appData = Environment("APPDATA");
    if (!appData.empty())
        return appData;

    std::string prefix = Environment("WINEPREFIX");
    if (prefix.empty()) {
        const std::string home = Environment("HOME");
        if (home.empty())
            return std::string();
        prefix = home + "/.wine";
    }
    const std::string user = UserName();
    if (user.empty())
        return std::string();
    const std::string roaming = prefix + "/drive_c/users/" + user + "/AppData/Roaming";
    return IsDirectory(roaming) ? roaming : std::string();
}

#endif

} // namespace kelvoy
