/*
 * Asks the shell for the folder without creating it (the FALSE argument) and converts the UTF-16
 * answer to UTF-8.
 */
#include "app_data_dir.h"

#include <windows.h>
#include <shlobj.h>

#include "native_path.h"

namespace kelvoy {

std::string AppDataDir()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE))
        return std::string();
    return Utf8Path(std::filesystem::path(buffer));
}

} // namespace kelvoy
