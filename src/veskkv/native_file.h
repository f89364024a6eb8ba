#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

// The file system calls of the store snapshot, one implementation per
// platform: a file opened for reading only (sharing it with writers and
// deleters, never creating it), new files and private directories, and the
// cause of each failure as UTF-8 text for the log. Any thread; each object
// has one owner.
namespace veskkv {

// Size and last-write time of an open file, to notice a change between two looks.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in the platform's own unit

    bool operator==(const FileStamp &other) const { return size == other.size && modified == other.modified; }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

class ReadOnlyFile {
public:
    enum class OpenResult { Opened, Missing, Failed };

    ReadOnlyFile() = default;
    ~ReadOnlyFile();

    // Opens an existing regular file for reading; anything else (a directory,
    // a device) is refused as Failed.
    OpenResult Open(const std::filesystem::path &path);
    void Close();
    bool IsOpen() const;

    bool Stamp(FileStamp &stamp);
    // The first count bytes; false on an error or when the file is shorter.
    bool ReadPrefix(std::uint64_t count, std::string &bytes);

    // Why the last failed call failed.
    const std::string &Error() const { return error_; }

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

// The text of the calling thread's last system error (errno, GetLastError).
std::string LastErrorText();

// The system's temporary folder as configured (TMPDIR, else /tmp; GetTempPathW
// on Windows), whether or not it exists.
std::filesystem::path SystemTempFolder();

// Creates path, which must not exist yet, readable only by this user, holding bytes.
bool WriteNewFile(const std::filesystem::path &path, const std::string &bytes, std::string &error);

// Makes a new directory "<base>/<prefix><unique>" readable only by this user.
bool MakeUniqueDirectory(const std::filesystem::path &base, const std::string &prefix,
                         std::filesystem::path &made, std::string &error);

// Makes dir readable only by this user unless it already is a directory of
// this user's (a link is refused).
bool EnsureOwnDirectory(const std::filesystem::path &dir, std::string &error);

// True when path is a directory (not a link) owned by this user and last
// modified at least age ago.
bool IsOwnDirectoryOlderThan(const std::filesystem::path &path, std::chrono::seconds age);

} // namespace veskkv
