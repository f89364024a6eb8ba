#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvoy {

// A new directory "veskkv-<unique>" readable only by this user, made in one
// of the folders Bases() names and removed with its contents on destruction.
// Any thread; one owner.
class PrivateTempDir {
public:
    // Leftovers of a killed read are removed once this old.
    static constexpr std::chrono::seconds kStaleAge{60};

    struct Base {
        std::filesystem::path folder;
        bool ours = false; // made (private to this user) when missing
    };

    // Where a private directory may be made, in order: the system's temporary
    // folder, then "tmp" in the log folder (LogManager::GetLogDir, when the
    // log is open), so that a missing, read-only or full temporary folder
    // does not stop a read.
    static std::vector<Base> Bases();

    // Removes this user's directories named like ours, older than kStaleAge,
    // directly in each base (links and files are left alone). A base of ours
    // ("tmp" in the log folder) is walked only when it is a directory itself:
    // a link there (on Windows any reparse point) leads to a folder that is
    // not ours, so it is never followed. Failures are logged as warnings.
    static void RemoveStale(const std::vector<Base> &bases);

    PrivateTempDir() = default;
    ~PrivateTempDir();

    // Makes a new directory in base, removing the previous one first; false
    // with the cause in error when it could not be made. A base of ours is
    // made when missing and refused when a link stands in its place.
    bool Create(const Base &base, std::string &error);
    void Remove();

    bool IsValid() const { return !path_.empty(); }
    const std::filesystem::path &Path() const { return path_; }

    PrivateTempDir(const PrivateTempDir &) = delete;
    PrivateTempDir &operator=(const PrivateTempDir &) = delete;

private:
    std::filesystem::path path_;
};

} // namespace kelvoy
