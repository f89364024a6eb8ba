#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

// The file system calls of the tool's own files, one implementation per
// platform: the store snapshot's private copy (new files and directories only
// this user may read, the system's temporary folder), and the log and the
// record of parts (OwnFile). A failure's cause goes to error as UTF-8 text
// for the log. Any thread.
namespace kelvoy {

// One of the tool's own files (its log, its record of parts), opened as a
// plain file of its own: never through a link (on Windows any reparse point)
// in the file's place, never waiting on a FIFO, and kept open only when what
// is there is a regular file. What stands in the file's place otherwise is
// left as it is. One owner, one thread at a time; closed on destruction.
class OwnFile {
public:
    enum class Mode {
        Read,   // an existing file, read only
        Append, // written at its end only, created (readable by others as
                // the system's defaults allow) when missing
    };
    enum class OpenResult {
        Opened,
        Missing,  // Read only: nothing at the path
        NotPlain, // a link, a FIFO, a device or another non-regular file: not opened
        Failed,   // the system refused (a directory among them); see Error()
    };

    OwnFile() = default;
    ~OwnFile();

    // path is UTF-8.
    OpenResult Open(const std::string &path, Mode mode);
    void Close();
    bool IsOpen() const;

    // The open file's size now; -1 when the system cannot say.
    std::int64_t Size();
    // Up to size bytes from offset into buffer: the count read, 0 at the
    // file's end, -1 on an error.
    std::int64_t ReadAt(std::int64_t offset, char *buffer, std::int64_t size);
    // All size bytes at the file's end (Append); false when fewer were written.
    bool Append(const char *data, std::size_t size);

    // Why the last failed call failed, or what stood in the file's place.
    const std::string &Error() const { return error_; }

    OwnFile(const OwnFile &) = delete;
    OwnFile &operator=(const OwnFile &) = delete;
    // Takes other's open file; other is left closed.
    OwnFile &operator=(OwnFile &&other) noexcept
    {
        if (this != &other) {
            Close();
#ifdef _WIN32
            handle_ = std::exchange(other.handle_, nullptr);
#else
            fd_ = std::exchange(other.fd_, -1);
#endif
            error_ = std::move(other.error_);
        }
        return *this;
    }

private:
#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string error_;
};

// The system's temporary folder as configured (TMPDIR, else /tmp; GetTempPathW
// on Windows), whether or not it exists.
std::filesystem::path SystemTempFolder();

// Creates path, which must not exist yet (nor a link by its name), readable
// only by this user, holding bytes.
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
