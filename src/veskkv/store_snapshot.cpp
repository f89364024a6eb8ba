#include "veskkv/store_snapshot.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "veskkv/shared_file_lock.h"

namespace fs = std::filesystem;

namespace {

// A writer holds the lock exclusively only for the length of one write.
const std::chrono::milliseconds kLockWait(1000);

fs::path FromUtf8(const std::string &utf8)
{
    return fs::u8path(utf8);
}

// MMKV stores such ids under a hashed name in a subdirectory.
bool StoredUnderOwnName(const std::string &id)
{
    return !id.empty() && id != "." && id != ".." && id.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

bool ReadRegularFile(const fs::path &path, std::string &bytes)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

} // namespace

bool StoreSnapshot::Take(const std::string &rootDir, const std::string &id)
{
    taken_ = false;
    if (rootDir.empty() || !StoredUnderOwnName(id) || !dir_.IsValid())
        return false;
    const fs::path root = FromUtf8(rootDir);
    const fs::path dataPath = root / FromUtf8(id);
    const fs::path crcPath = root / FromUtf8(id + ".crc");

    std::string data;
    std::string crc;
    bool hasCrc = false;
    {
        SharedFileLock lock;
        switch (lock.Acquire(crcPath, kLockWait)) {
        case SharedFileLock::Result::Locked:
            if (!ReadRegularFile(crcPath, crc))
                return false;
            hasCrc = true;
            break;
        case SharedFileLock::Result::Missing:
            break;
        case SharedFileLock::Result::TimedOut:
        case SharedFileLock::Result::Failed:
            return false;
        }
        if (!ReadRegularFile(dataPath, data))
            return false;
    }

    const fs::path copyDir = dir_.Path();
    if (!WriteFile(copyDir / FromUtf8(id), data))
        return false;
    if (hasCrc && !WriteFile(copyDir / FromUtf8(id + ".crc"), crc))
        return false;
    taken_ = true;
    return true;
}

std::string StoreSnapshot::Dir() const
{
    return taken_ ? dir_.Path().u8string() : std::string();
}
