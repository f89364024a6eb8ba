#pragma once

#include <string>

namespace kelvoy {

// The user's roaming application-data folder as UTF-8, exactly as the system
// gives it (native separators, no trailing separator); empty when unknown.
//
// Windows: SHGetSpecialFolderPathW(CSIDL_APPDATA). Elsewhere the launcher runs
// under Wine, so: $APPDATA when set and not empty, else the default Wine
// prefix's roaming folder when it exists, else empty. Any thread.
std::string AppDataDir();

} // namespace kelvoy
