#pragma once

#include <filesystem>
#include <string>

namespace kelvoy {

// The one conversion between the UTF-8 text the program passes around and a
// path the system takes: UTF-16 on Windows (so no ANSI code page garbles a
// non-ASCII folder), the bytes themselves elsewhere. Any thread.
inline std::filesystem::path NativePath(const std::string &utf8)
{
    return std::filesystem::u8path(utf8);
}

// The way back: a path the system gave, as UTF-8.
inline std::string Utf8Path(const std::filesystem::path &path)
{
    return path.u8string();
}

} // namespace kelvoy
