#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// The file system calls of the store snapshot's private copy, one
// implementation per platform: new files and directories only this user may
// read, and the system's temporary folder. A failure's cause goes to error as
// UTF-8 text for the log. Any thread.
namespace kelvoy {

// The system's temporary folder as configured (TMPDIR, else /tmp; GetTempPathW
// on Windows), whether or not it exists.
std::filesystem::path SystemTempFolder();

// Creates path, which must not exist yet, readable only by this user, holding bytes.
bool WriteNewFile(const std::filesystem::path &path, const std::string &bytes, std::string &error);

// Makes a new directory "<base>/<prefix><unique>" readable only by this user.
bool MakeUniqueDirectory(const std::filesystem::path &base, const std::string &prefix, std::filesystem::path &made,
                         std::string &error);

// Makes dir readable only by this user unless it already is a directory of
// this user's. A link (on Windows any reparse point) in place of dir is
// refused, never followed.
bool EnsureOwnDirectory(const std::filesystem::path &dir, std::string &error);

// True when path itself is a directory: false for a link to one (on Windows
// any reparse point, a junction too) and for a missing path.
bool IsDirectoryItself(const std::filesystem::path &path);

// True when path is a directory (not a link) owned by this user and last
// modified at least age ago.
bool IsOwnDirectoryOlderThan(const std::filesystem::path &path, std::chrono::seconds age);

} // namespace kelvoy
