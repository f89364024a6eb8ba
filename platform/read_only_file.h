#pragma once

#include <cstdint>
#include <string>

namespace kelvoy {

// What identifies one file on disk at one moment: the file itself (device or
// volume, and inode or file index) and the size, last write and last change
// it had. The last write can be set back by any program (a copy that keeps
// times, a clock from a server); the change time cannot, and any write,
// rename or change of times moves it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds on POSIX, 100 ns ticks on Windows
    std::int64_t changed = 0;  // likewise: st_ctim, FILE_BASIC_INFO::ChangeTime

    bool SameFile(const FileIdentity &other) const { return device == other.device && index == other.index; }
    // The same file with the same bytes as far as the system can tell, the
    // change time aside.
    bool SameContent(const FileIdentity &other) const
    {
        return SameFile(other) && size == other.size && modified == other.modified;
    }
    bool operator==(const FileIdentity &other) const { return SameContent(other) && changed == other.changed; }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// Declared in safe_removal.h; a friend of ReadOnlyFile.
struct Removal;
struct RemovalGuard;
Removal RemoveIfUnchanged(const std::string &path, const FileIdentity &expected, const RemovalGuard &guard);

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

    // Back to the first byte, for a second read of the same open file.
    bool Rewind();

    // Asks the system to start reading size bytes from offset into its cache
    // now, so that a read of them later does not wait for the disk. Only a
    // hint: nothing happens where the system takes none (Windows, whose
    // read-ahead follows a sequential handle by itself).
    void Prefetch(std::int64_t offset, std::int64_t size);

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
    void *Handle() const
    {
        return handle_;
    }
#else
    int Descriptor() const
    {
        return fd_;
    }
#endif

    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

private:
    // The removal hands the file it moved aside, opened anew, to its caller.
    friend Removal RemoveIfUnchanged(const std::string &, const FileIdentity &, const RemovalGuard &);

#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string error_;
};

} // namespace kelvoy
