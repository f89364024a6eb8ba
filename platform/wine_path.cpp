#include "wine_path.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "native_path.h"

namespace fs = std::filesystem;

namespace kelvoy {

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool Exists(const fs::path &path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::vector<std::string> Components(const std::string &rest)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char c : rest + "/") {
        if (c != '\\' && c != '/') {
            current += c;
            continue;
        }
        if (current == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!current.empty() && current != ".") {
            parts.push_back(current);
        }
        current.clear();
    }
    return parts;
}

// The entry of dir named name, exactly or else ignoring case; false when two
// entries match ignoring case.
bool Match(const fs::path &dir, const std::string &name, std::string &entry)
{
    if (Exists(dir / NativePath(name))) {
        entry = name;
        return true;
    }
    int found = 0;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().u8string();
        if (EqualIgnoringCase(candidate, name)) {
            entry = candidate;
            ++found;
        }
    }
    if (found > 1)
        return false;
    if (found == 0)
        entry = name;
    return true;
}

} // namespace

bool IsWindowsDrivePath(const std::string &path)
{
    return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))
        && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::string WinePrefixOf(const std::string &folder)
{
    if (folder.empty())
        return std::string();
    std::error_code error;
    for (fs::path dir = NativePath(folder);; dir = dir.parent_path()) {
        if (fs::is_directory(dir / "dosdevices", error))
            return dir.u8string();
        if (dir == dir.parent_path() || dir.empty())
            return std::string();
    }
}

std::string ResolveWindowsPath(const std::string &prefix, const std::string &windowsPath)
{
    if (prefix.empty() || !IsWindowsDrivePath(windowsPath))
        return std::string();
    fs::path resolved = NativePath(prefix) / "dosdevices" / std::string{Lower(windowsPath[0]), ':'};
    if (!Exists(resolved))
        return std::string();
    for (const std::string &component : Components(windowsPath.substr(3))) {
        std::string entry;
        if (!Match(resolved, component, entry))
            return std::string();
        resolved /= NativePath(entry);
    }
    return resolved.u8string();
}

} // namespace kelvoy
