#include "private_files.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "last_error.h"

namespace kelvoy {

using kelvoy::LastErrorText;

std::filesystem::path SystemTempFolder()
{
    const char *configured = std::getenv("TMPDIR");
    if (configured && *configured)
        return std::filesystem::path(configured);
    return std::filesystem::path("/tmp");
}

bool WriteNewFile(const std::filesystem::path &path, const std::string &bytes, std::string &error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        error = LastErrorText();
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error = LastErrorText();
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    if (::close(fd) != 0) {
        error = LastErrorText();
        return false;
    }
    return true;
}

bool MakeUniqueDirectory(const std::filesystem::path &base, const std::string &prefix, std::filesystem::path &made,
                         std::string &error)
{
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(&pattern[0])) {
        error = LastErrorText();
        return false;
    }
    made = std::filesystem::path(pattern);
    return true;
}

bool EnsureOwnDirectory(const std::filesystem::path &dir, std::string &error)
{
    if (::mkdir(dir.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST) {
        error = LastErrorText();
        return false;
    }
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) {
        error = LastErrorText();
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error = "exists and is not a directory of this user's";
        return false;
    }
    return true;
}

bool IsDirectoryItself(const std::filesystem::path &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsOwnDirectoryOlderThan(const std::filesystem::path &path, std::chrono::seconds age)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    const std::time_t now = std::time(nullptr);
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && info.st_mtim.tv_sec <= now - age.count();
}

} // namespace kelvoy
