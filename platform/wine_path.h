#pragma once

#include <string>

namespace kelvoy {

// A launcher running under Wine stores Windows paths ("C:\Games\Orvex"). These
// helpers find the files such a path names on the Unix side, as `winepath -u`
// would: through the prefix's drive links and with Windows' case-insensitive
// names. Paths are UTF-8. Any thread; they only read the file system.

// True for a drive-letter path: a letter, a colon, then "\" or "/".
bool IsWindowsDrivePath(const std::string &path);

// The Wine prefix that holds folder: the nearest of folder and its parents
// that has a "dosdevices" folder; empty when there is none.
std::string WinePrefixOf(const std::string &folder);

// The Unix path of a drive-letter path inside prefix: the drive "X:" becomes
// "<prefix>/dosdevices/x:", "\" becomes "/", and a component that does not
// exist as written takes the one entry of its folder that equals it ignoring
// (ASCII) case. Empty when the path is not of that form, the drive has no
// link, or a component matches two entries. A component that matches nothing
// is kept as written, so the result then does not exist.
std::string ResolveWindowsPath(const std::string &prefix, const std::string &windowsPath);

} // namespace kelvoy
