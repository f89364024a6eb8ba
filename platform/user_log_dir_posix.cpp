/*
 * Joins the log folder's path from the first base that is usable: an absolute XDG_STATE_HOME, then
 * HOME, then the password database; nothing is created on disk.
 */
#include "user_log_dir.h"

#include <pwd.h>
#include <unistd.h>

#include "environment.h"

namespace kelvoy {

namespace {

std::string HomeDir()
{
    const std::string home = EnvironmentValue("HOME");
    if (!home.empty())
        return home;
    // getpwuid gives null when the user id has no entry.
    if (const passwd *pw = ::getpwuid(::getuid()))
        return pw->pw_dir ? std::string(pw->pw_dir) : std::string();
    return std::string();
}

} // namespace

std::string UserLogDir()
{
    const std::string state = EnvironmentValue("XDG_STATE_HOME");
    if (!state.empty() && state.front() == '/')
        return state + "/dunmarrow/log";
    const std::string home = HomeDir();
    if (home.empty())
        return std::string();
    return home + "/.local/state/dunmarrow/log";
}

} // namespace kelvoy
