#pragma once

#include <cstdint>
#include <string>

namespace kelvoy {

// What identifies one file on disk at one moment: the file itself (device or
// volume, and inode or file index) and the size and last write it had.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds on POSIX, 100 ns ticks on Windows

    bool SameFile(const FileIdentity &other) const { return device == other.device && index == other.index; }
    bool operator==(const FileIdentity &other) const
    {
        return SameFile(other) && size == other.size && modified == other.modified;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// One archive part opened read-only for hashing: a regular file only, read
// sequentially (the system is told so), others may still read, write, rename
// or delete it meanwhile. One owner, one thread; closed on destruction.
class PartFile {
public:
    PartFile() = default;
    ~PartFile();

    // path is UTF-8. False when it cannot be opened or is not a regular file.
    bool Open(const std::string &path);
    bool IsOpen() const;
    void Close();

    // Up to size bytes into buffer: the count read, 0 at the end of the file,
    // -1 on a read error.
    std::int64_t Read(char *buffer, std::int64_t size);

    // Of the open file, as it is now. False when the system cannot say.
    bool Identity(FileIdentity &identity) const;

    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

private:
#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

enum class RemoveResult {
    Removed,  // the file at path was the expected one and is gone now
    Missing,  // nothing is at path any more
    Changed,  // path now names another file, or the file was written since: kept
    Failed,   // the system refused the removal: kept
};

// Removes the file at path (UTF-8) only when it still is the expected file,
// with the expected size and last write: a file renamed over it, grown,
// truncated or rewritten since `expected` was taken is left alone. The
// comparison and the removal are two calls; nothing in between is ours.
// Any thread.
RemoveResult RemoveIfUnchanged(const std::string &path, const FileIdentity &expected);

} // namespace kelvoy
