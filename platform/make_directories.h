#pragma once

#include <filesystem>
#include <string>

namespace kelvoy {

// Makes the folder dir (UTF-8) and each missing folder above it. With
// userOnly the folders made are this user's alone: mode 0700 on POSIX; on
// Windows they inherit the access of the folder above, which for the user's
// local application-data folder is the user's own. Otherwise they get the
// system's default (on POSIX 0777 less the umask). Existing folders are left
// as they are, and a link to a folder counts as one. True when dir is a
// folder afterwards; else false with the system's words for the cause in
// error. Any thread.
bool MakeDirectories(const std::string &dir, bool userOnly, std::string &error);

// Each system's one step of MakeDirectories: makes the folder path, whose
// parent exists, with userOnly as above. True when path is a folder
// afterwards, made now or already there; else false with the system's words
// for the cause in error. Any thread.
bool MakeDirectory(const std::filesystem::path &path, bool userOnly, std::string &error);

} // namespace kelvoy
