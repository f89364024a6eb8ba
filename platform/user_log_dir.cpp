/*
 * Builds the log folder's path as text and creates nothing, with one UserLogDir for Windows and
 * one for other systems. Both return an empty string when the base folder cannot be found.
 */
#include "user_log_dir.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "native_path.h"
#else
#include "environment.h"

#include <pwd.h>
#include <unistd.h>
#endif

namespace kelvoy {

#ifdef _WIN32

std::string UserLogDir()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    // FALSE asks for the path without creating the folder.
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_LOCAL_APPDATA, FALSE))
        return std::string();
    return Utf8Path(std::filesystem::path(buffer) / L"Dunmarrow" / L"log");
}

#else

namespace {

std::string HomeDir()
{
    const std::string home = EnvironmentValue("HOME");
    if (!home.empty())
        return home;
    if (const passwd *pw = ::getpwuid(::getuid()))
        return pw->pw_dir ? std::string(pw->pw_dir) : std::string();
    return std::string();
}

} // namespace

std::string UserLogDir()
{
    const std::string state = EnvironmentValue("XDG_STATE_HOME");
    // A relative value such as "state" is passed over, and the home folder decides instead.
    if (!state.empty() && state.front() == '/')
        return state + "/dunmarrow/log";
    const std::string home = HomeDir();
    if (home.empty())
        return std::string();
    return home + "/.local/state/dunmarrow/log";
}

#endif

} // namespace kelvoy
