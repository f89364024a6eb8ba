#include "wine_path.h"

#include <filesystem>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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
// entries match ignoring case. exists: whether entry is there (when nothing
// matches, entry is name as written and does not exist).
bool Match(const fs::path &dir, const std::string &name, std::string &entry, bool &exists)
{
    exists = true;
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
    if (found == 0) {
        entry = name;
        exists = false;
    }
    return true;
}

// The number of UTF-16 units the UTF-8 text takes.
std::size_t Utf16Length(const std::string &utf8)
{
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xc0) != 0x80)
            ++units; // a lead byte: one unit
        if (byte >= 0xf0)
            ++units; // four bytes: a surrogate pair
    }
    return units;
}

// True for a drive-letter path: a letter, a colon, then "\" or "/".
bool IsWindowsDrivePath(const std::string &path)
{
    return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

#ifndef _WIN32

// True for a path that begins with two separators ("\\server\share",
// "\\?\C:\", "//server/share"): a network share or a Windows device path.
bool IsDoubleSeparatorPath(const std::string &path)
{
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

// True when the prefix folder belongs to the user running this process. Wine
// refuses to run in a prefix that is not the user's own, and so is a drive
// link in one no proof of where that user's launcher keeps its files.
bool IsOwnPrefix(const std::string &prefix)
{
    struct stat st {};
    return ::stat(prefix.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

#endif

} // namespace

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

std::string ResolveWindowsPath(const std::string &prefix, const std::string &windowsPath, const std::atomic<bool> *stop)
{
    if (prefix.empty() || !IsWindowsDrivePath(windowsPath) || Utf16Length(windowsPath) > kMaxWindowsPathUnits)
        return std::string();
    // Built as text, one append per component: a path object rebuilt per
    // component made a long path quadratic.
    std::string resolved = Utf8Path(NativePath(prefix) / "dosdevices" / std::string{Lower(windowsPath[0]), ':'});
    if (!Exists(NativePath(resolved)))
        return std::string();
    bool found = true;
    for (const std::string &component : Components(windowsPath.substr(3))) {
        if (stop && stop->load())
            return std::string();
        std::string entry = component;
        // Below a component that matches nothing, nothing exists: the rest is
        // kept as written.
        if (found && !Match(NativePath(resolved), component, entry, found))
            return std::string();
        resolved += '/';
        resolved += entry;
    }
    return resolved;
}

InstallPathAccess ReachInstallPath(const std::string &stored, const std::string &launcherDataDir,
                                   const std::atomic<bool> *stop)
{
    InstallPathAccess access;
#ifndef _WIN32
    if (IsWindowsDrivePath(stored)) {
        const std::string prefix = WinePrefixOf(launcherDataDir);
        if (!prefix.empty() && !IsOwnPrefix(prefix)) {
            access.kind = InstallPathAccess::Kind::Refused;
            access.reason = "the Wine prefix " + prefix + " is not owned by this user; " + stored +
                            " is not followed through its drives";
            return access;
        }
        access.kind = InstallPathAccess::Kind::Mapped;
        access.path = ResolveWindowsPath(prefix, stored, stop);
        return access;
    }
    if (IsDoubleSeparatorPath(stored)) {
        access.kind = InstallPathAccess::Kind::Refused;
        access.reason = stored + " is not a local folder";
        return access;
    }
#else
    (void)launcherDataDir;
    (void)stop;
#endif
    access.path = stored;
    return access;
}

} // namespace kelvoy
