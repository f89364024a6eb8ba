/*
 * Tries the sources in order: APPDATA is returned unchecked, while the path built from the Wine
 * prefix and the user name counts only when it is a directory.
 */
#include "app_data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "environment.h"

namespace kelvoy {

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
    // Null when the user has no password entry. The name is copied because the record may be
    // overwritten by a later call.
    if (const passwd *pw = ::getpwuid(::getuid()))
        return pw->pw_name ? std::string(pw->pw_name) : std::string();
    return std::string();
}

} // namespace

std::string AppDataDir()
{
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
    // HOME=/home/u and USER=u give /home/u/.wine/drive_c/users/u/AppData/Roaming.
    const std::string roaming = prefix + "/drive_c/users/" + user + "/AppData/Roaming";
    return IsDirectory(roaming) ? roaming : std::string();
}

} // namespace kelvoy
