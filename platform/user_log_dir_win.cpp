/*
 * Asks the shell for the local application-data folder and appends the log folder's names,
 * creating neither.
 */
#include "user_log_dir.h"

#include <windows.h>
#include <shlobj.h>

#include "native_path.h"

namespace kelvoy {

std::string UserLogDir()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_LOCAL_APPDATA, FALSE))
        return std::string();
    return Utf8Path(std::filesystem::path(buffer) / L"Dunmarrow" / L"log");
}

} // namespace kelvoy
