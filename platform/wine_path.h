#pragma once

#include <atomic>
#include <string>

namespace kelvoy {

// A launcher running under Wine stores Windows paths ("C:\Games\Orvex"). These
// helpers find the files such a path names on the Unix side, as `winepath -u`
// would: through the prefix's drive links and with Windows' case-insensitive
// names. Paths are UTF-8. Any thread; they only read the file system.

// The most UTF-16 units a Windows path may have (with the "\\?\" form).
constexpr std::size_t kMaxWindowsPathUnits = 32767;

// The Wine prefix that holds folder: the nearest of folder and its parents
// that has a "dosdevices" folder; empty when there is none.
std::string WinePrefixOf(const std::string &folder);

// The Unix path of a drive-letter path inside prefix: the drive "X:" becomes
// "<prefix>/dosdevices/x:", "\" becomes "/", and a component that does not
// exist as written takes the one entry of its folder that equals it ignoring
// (ASCII) case. Empty when the path is not of that form, is longer than
// kMaxWindowsPathUnits, the drive has no link, a component matches two
// entries, or stop (read between components) is set. A component that
// matches nothing is kept as written with all that follows it, so the result
// then does not exist. Time linear in the path's length.
std::string ResolveWindowsPath(const std::string &prefix, const std::string &windowsPath,
                               const std::atomic<bool> *stop = nullptr);

// How this process reaches an install folder that a launcher stored (UTF-8).
struct InstallPathAccess {
    enum class Kind {
        AsStored, // the path itself
        Mapped,   // through a Wine prefix's drive links: `path`, empty when
                  // the mapping finds no folder (or was stopped)
        Refused,  // no folder of this machine: `reason` says why, for the log
    };
    Kind kind = Kind::AsStored;
    std::string path;
    std::string reason;
};

// On Windows every path is reached as stored. Elsewhere a launcher runs under
// Wine: a drive-letter path is followed through the drive links of the Wine
// prefix that holds launcherDataDir (ResolveWindowsPath), only when that
// prefix is the user's own; a path that begins with two separators (a share
// or a Windows device path) is refused. stop is read while a path is mapped.
InstallPathAccess ReachInstallPath(const std::string &stored, const std::string &launcherDataDir,
                                   const std::atomic<bool> *stop);

} // namespace kelvoy
