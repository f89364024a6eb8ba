#pragma once

#include <string>

namespace kelvoy {

// The user's own folder for this program's log, for a run whose folder beside
// the executable cannot be written: UTF-8, native separators, whether or not
// it exists yet; empty when unknown.
//
// Windows: "Dunmarrow\log" in the user's local application-data folder
// (SHGetSpecialFolderPathW(CSIDL_LOCAL_APPDATA), %LOCALAPPDATA%). Elsewhere,
// by the XDG base directories: "$XDG_STATE_HOME/dunmarrow/log" when that
// variable is set, not empty and absolute, else
// "$HOME/.local/state/dunmarrow/log" (the user's home folder from the
// password database when HOME is unset or empty). Any thread.
std::string UserLogDir();

} // namespace kelvoy
