#pragma once

#include <filesystem>

// A new directory under the system's temporary folder, readable only by this
// user (mkdtemp's mode 0700 on POSIX; on Windows the temporary folder's own
// per-user access), removed with its contents on destruction. Any thread; one
// owner.
class PrivateTempDir {
public:
    PrivateTempDir();
    ~PrivateTempDir();

    // False when the directory could not be made.
    bool IsValid() const { return !path_.empty(); }
    const std::filesystem::path &Path() const { return path_; }

    PrivateTempDir(const PrivateTempDir &) = delete;
    PrivateTempDir &operator=(const PrivateTempDir &) = delete;

private:
    std::filesystem::path path_;
};
