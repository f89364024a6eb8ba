#include "store_snapshot.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <MMKVPredef.h>

#include <MMKVMetaInfo.hpp>

#include "veskkv.h"
#include "native_path.h"
#include "log_line.h"
#include "read_only_file.h"
#include "private_files.h"
#include "shared_file_lock.h"

namespace fs = std::filesystem;

namespace {

// MMKV reads this many bytes of ".crc" (its meta record, 112 bytes in MMKV
// 1.3.0) without looking at the file's length.
constexpr std::uint64_t kMetaRecordBytes = sizeof(mmkv::MMKVMetaInfo);

// MMKV keeps the .crc at one memory page; anything this large is not a store's.
constexpr std::uint64_t kMaxCrcBytes = 1024 * 1024;

// MMKV stores such ids under a hashed name in a subdirectory.
bool StoredUnderOwnName(const std::string &id)
{
    return !id.empty() && id != "." && id != ".." && id.find_first_of(VESKKV_SPECIAL_ID_CHARACTERS) == std::string::npos;
}

std::string Text(const fs::path &path)
{
    return path.u8string();
}

// An open regular file's size; the system never reports a negative one.
std::uint64_t SizeOf(const kelvoy::FileIdentity &identity)
{
    return static_cast<std::uint64_t>(identity.size);
}

// The bytes of both files as read under the lock.
struct StoreBytes {
    std::string data;
    std::string crc;
    bool hasCrc = false;
};

} // namespace

StoreSnapshot::Outcome StoreSnapshot::Take(const std::string &rootDir, const std::string &id, LockBudget &budget,
                                           const std::atomic<bool> *stop)
{
    taken_ = false;
    dir_.Remove();
    if (rootDir.empty())
        return Outcome::Absent;
    if (!StoredUnderOwnName(id)) {
        LOG_WARNING << "store id \"" << id << "\" is not read: MMKV keeps it under a hashed name";
        return Outcome::Failed;
    }
    const fs::path root = kelvoy::NativePath(rootDir);
    const fs::path dataPath = root / kelvoy::NativePath(id);
    const fs::path crcPath = root / kelvoy::NativePath(id + ".crc");

    std::error_code existence;
    if (fs::symlink_status(dataPath, existence).type() == fs::file_type::not_found)
        return Outcome::Absent;

    // The private directory comes first: without one there is nothing to copy
    // into, and the lock is not waited for in vain.
    const std::vector<PrivateTempDir::Base> bases = PrivateTempDir::Bases();
    size_t base = 0;
    for (std::string error; base < bases.size(); ++base) {
        if (dir_.Create(bases[base], error))
            break;
        LOG_WARNING << "private folder for the store copy not made in " << Text(bases[base].folder) << ": "
                    << error;
    }
    if (!dir_.IsValid()) {
        LOG_WARNING << "store " << Text(dataPath) << " not read: no folder for its private copy";
        return Outcome::Failed;
    }

    StoreBytes bytes;
    {
        SharedFileLock lock;
        const SharedFileLock::Result locked = lock.Acquire(crcPath, budget.remaining, stop);
        budget.remaining -= std::min(budget.remaining, lock.Waited());
        switch (locked) {
        case SharedFileLock::Result::Locked:
            bytes.hasCrc = true;
            break;
        case SharedFileLock::Result::Missing:
            break;
        case SharedFileLock::Result::Stopped:
            return Outcome::Stopped;
        case SharedFileLock::Result::TimedOut:
            LOG_WARNING << "store " << Text(dataPath) << " not read: its lock " << Text(crcPath)
                        << " stayed held by another process; waited " << std::to_string(lock.Waited().count())
                        << " ms";
            return Outcome::Failed;
        case SharedFileLock::Result::Failed:
            LOG_WARNING << "store lock " << Text(crcPath) << " not taken: " << lock.Error();
            return Outcome::Failed;
        }

        std::uint64_t crcSize = 0;
        if (bytes.hasCrc) {
            // Read through the locking handle: see SharedFileLock.
            kelvoy::ReadOnlyFile &crc = lock.File();
            kelvoy::FileIdentity crcIdentity;
            if (!crc.Identity(crcIdentity)) {
                LOG_WARNING << "store file " << Text(crcPath) << " not read: " << crc.Error();
                return Outcome::Failed;
            }
            crcSize = SizeOf(crcIdentity);
            if (crcSize < kMetaRecordBytes || crcSize > kMaxCrcBytes) {
                LOG_WARNING << "store " << Text(dataPath) << " not read: " << Text(crcPath) << " is "
                            << std::to_string(crcSize) << " bytes, "
                            << (crcSize < kMetaRecordBytes
                                    ? "shorter than MMKV's " + std::to_string(kMetaRecordBytes) + "-byte meta record"
                                    : "more than the " + std::to_string(kMaxCrcBytes) + " bytes accepted");
                return Outcome::Failed;
            }
            if (!crc.ReadPrefix(crcSize, bytes.crc)) {
                LOG_WARNING << "store file " << Text(crcPath) << " not read: " << crc.Error();
                return Outcome::Failed;
            }
        }

        kelvoy::ReadOnlyFile data;
        switch (data.Open(kelvoy::Utf8Path(dataPath), kelvoy::ReadOnlyFile::Access::Random)) {
        case kelvoy::ReadOnlyFile::OpenResult::Opened:
            break;
        case kelvoy::ReadOnlyFile::OpenResult::Missing:
            return Outcome::Absent;
        case kelvoy::ReadOnlyFile::OpenResult::Failed:
            LOG_WARNING << "store file " << Text(dataPath) << " not read: " << data.Error();
            return Outcome::Failed;
        }
        kelvoy::FileIdentity before;
        if (!data.Identity(before)) {
            LOG_WARNING << "store file " << Text(dataPath) << " not read: " << data.Error();
            return Outcome::Failed;
        }
        const std::uint64_t dataSize = SizeOf(before);
        if (dataSize > kMaxStoreBytes) {
            LOG_WARNING << "store " << Text(dataPath) << " not read: it is " << std::to_string(dataSize)
                        << " bytes, more than the " << std::to_string(kMaxStoreBytes) << " bytes accepted";
            return Outcome::Failed;
        }
        // Read no more than measured: the file may grow meanwhile.
        if (!data.ReadPrefix(dataSize, bytes.data)) {
            kelvoy::FileIdentity now;
            if (data.Identity(now) && now != before)
                return Outcome::Torn;
            LOG_WARNING << "store file " << Text(dataPath) << " not read: " << data.Error();
            return Outcome::Failed;
        }

        // A writer that takes no lock (single-process mode) may have been
        // caught half-way: the copy is torn when either file changed.
        kelvoy::FileIdentity after;
        if (!data.Identity(after)) {
            LOG_WARNING << "store file " << Text(dataPath) << " not read: " << data.Error();
            return Outcome::Failed;
        }
        if (after != before)
            return Outcome::Torn;
        if (bytes.hasCrc) {
            std::string crcAfter;
            if (!lock.File().ReadPrefix(crcSize, crcAfter) || crcAfter != bytes.crc)
                return Outcome::Torn;
        }
    }

    // A copy that cannot be written (read-only or full folder) moves on to the next base.
    for (; base < bases.size(); ++base) {
        std::string error;
        if (!dir_.IsValid() && !dir_.Create(bases[base], error)) {
            LOG_WARNING << "private folder for the store copy not made in " << Text(bases[base].folder) << ": "
                        << error;
            continue;
        }
        const fs::path copyData = dir_.Path() / kelvoy::NativePath(id);
        const fs::path copyCrc = dir_.Path() / kelvoy::NativePath(id + ".crc");
        if (veskkv::WriteNewFile(copyData, bytes.data, error) &&
            (!bytes.hasCrc || veskkv::WriteNewFile(copyCrc, bytes.crc, error))) {
            taken_ = true;
            return Outcome::Taken;
        }
        LOG_WARNING << "store copy not written in " << Text(dir_.Path()) << ": " << error;
        dir_.Remove();
    }
    LOG_WARNING << "store " << Text(dataPath) << " not read: no folder could take its private copy";
    return Outcome::Failed;
}

std::string StoreSnapshot::Dir() const
{
    return taken_ ? dir_.Path().u8string() : std::string();
}
