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

// An existing regular file opened for reading only: never created, and
// others may still read, write, rename or delete it meanwhile. Each failed
// call leaves its cause in Error(), UTF-8 text for the log. One owner, one
// thread; closed on destruction.
class ReadOnlyFile {
public:
    enum class OpenResult { Opened, Missing, Failed };
    // Sequential: the file is read from start to end and the system is told
    // so (read-ahead); Random: no hint.
    enum class Access { Random, Sequential };

    ReadOnlyFile() = default;
    ~ReadOnlyFile();

    // path is UTF-8. Missing when nothing is there; anything but a regular
    // file (a directory, a device, a FIFO) is refused as Failed.
    OpenResult Open(const std::string &path, Access access);
    void Close();

    // Up to size bytes into buffer from the current position: the count read,
    // 0 at the end of the file, -1 on a read error.
    std::int64_t Read(char *buffer, std::int64_t size);

    // The first count bytes, read at offset 0 whatever the current position;
    // false on an error or when the file is shorter.
    bool ReadPrefix(std::uint64_t count, std::string &bytes);

    // Of the open file, as it is now. False when the system cannot say.
    bool Identity(FileIdentity &identity);

    // Why the last failed call failed.
    const std::string &Error() const { return error_; }

    // The open file's own handle, for calls this class does not make (locks).
    // Closing it elsewhere breaks this object.
#ifdef _WIN32
    void *Handle() const { return handle_; }
#else
    int Descriptor() const { return fd_; }
#endif

    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

private:
#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string error_;
};

enum class RemoveResult {
    Removed,  // the file at path was the expected one and is gone now
    Missing,  // nothing is at path any more
    Changed,  // path now names another file, or the file was written since: kept
    Failed,   // the system refused the removal: kept
};

// Removes the file at path (UTF-8) only when it still is the expected file,
// with the expected size and last write: a file renamed over it, grown,
// truncated or rewritten since `expected` was taken is left alone. On
// Windows one handle serves the comparison and the removal; on POSIX they are
// two calls (stat, unlink), with nothing of ours in between. Any thread.
RemoveResult RemoveIfUnchanged(const std::string &path, const FileIdentity &expected);

} // namespace kelvoy
