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

namespace kelvoy {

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
    return !id.empty() && id != "." && id != ".." &&
           id.find_first_of(VESKKV_SPECIAL_ID_CHARACTERS) == std::string::npos;
}

std::string Text(const fs::path &path)
{
    return path.u8string();
}

// An open regular file's size; the system never reports a negative one.
std::uint64_t SizeOf(const FileIdentity &identity)
{
    return static_cast<std::uint64_t>(identity.size);
}

// The bytes of both files as read under the lock.
struct StoreBytes {
    std::string data;
    std::string crc;
    bool hasCrc = false;
};

// The .crc's bytes, read through the locking handle (see SharedFileLock);
// its size must be at least MMKV's meta record and not absurd.
bool ReadCrc(SharedFileLock &lock, const fs::path &dataPath, const fs::path &crcPath, StoreBytes &bytes)
{
    ReadOnlyFile &crc = lock.File();
    FileIdentity crcIdentity;
    if (!crc.Identity(crcIdentity)) {
        LOG_WARNING << "store file " << Text(crcPath) << " not read: " << crc.Error();
        return false;
    }
    const std::uint64_t crcSize = SizeOf(crcIdentity);
    if (crcSize < kMetaRecordBytes || crcSize > kMaxCrcBytes) {
        LOG_WARNING << "store " << Text(dataPath) << " not read: " << Text(crcPath) << " is " << std::to_string(crcSize)
                    << " bytes, "
                    << (crcSize < kMetaRecordBytes
                            ? "shorter than MMKV's " + std::to_string(kMetaRecordBytes) + "-byte meta record"
                            : "more than the " + std::to_string(kMaxCrcBytes) + " bytes accepted");
        return false;
    }
    if (!crc.ReadPrefix(crcSize, bytes.crc)) {
        LOG_WARNING << "store file " << Text(crcPath) << " not read: " << crc.Error();
        return false;
    }
    return true;
}

// The data file's bytes, no more than its size when opened (it may grow
// meanwhile). Torn when it changed while it was read.
StoreSnapshot::Outcome ReadData(const fs::path &dataPath, std::string &bytes)
{
    using Outcome = StoreSnapshot::Outcome;
    ReadOnlyFile data;
    switch (data.Open(Utf8Path(dataPath), ReadOnlyFile::Access::Random)) {
    case ReadOnlyFile::OpenResult::Opened:
        break;
    case ReadOnlyFile::OpenResult::Missing:
        return Outcome::Absent;
    case ReadOnlyFile::OpenResult::Failed:
        LOG_WARNING << "store file " << Text(dataPath) << " not read: " << data.Error();
        return Outcome::Failed;
    }
    FileIdentity before;
    if (!data.Identity(before)) {
        LOG_WARNING << "store file " << Text(dataPath) << " not read: " << data.Error();
        return Outcome::Failed;
    }
    const std::uint64_t dataSize = SizeOf(before);
    if (dataSize > StoreSnapshot::kMaxStoreBytes) {
        LOG_WARNING << "store " << Text(dataPath) << " not read: it is " << std::to_string(dataSize)
                    << " bytes, more than the " << std::to_string(StoreSnapshot::kMaxStoreBytes) << " bytes accepted";
        return Outcome::Failed;
    }
    FileIdentity after;
    if (!data.ReadPrefix(dataSize, bytes)) {
        if (data.Identity(after) && after != before)
            return Outcome::Torn;
        LOG_WARNING << "store file " << Text(dataPath) << " not read: " << data.Error();
        return Outcome::Failed;
    }
    // A writer that takes no lock (single-process mode) may have been caught
    // half-way.
    if (!data.Identity(after)) {
        LOG_WARNING << "store file " << Text(dataPath) << " not read: " << data.Error();
        return Outcome::Failed;
    }
    return after != before ? Outcome::Torn : Outcome::Taken;
}

// Both files' bytes, read under MMKV's lock of the store in shared mode.
StoreSnapshot::Outcome ReadUnderLock(const fs::path &dataPath, const fs::path &crcPath,
                                     StoreSnapshot::LockBudget &budget, const std::atomic<bool> *stop,
                                     StoreBytes &bytes)
{
    using Outcome = StoreSnapshot::Outcome;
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
                    << " stayed held by another process; waited " << std::to_string(lock.Waited().count()) << " ms";
        return Outcome::Failed;
    case SharedFileLock::Result::Failed:
        LOG_WARNING << "store lock " << Text(crcPath) << " not taken: " << lock.Error();
        return Outcome::Failed;
    }
    if (bytes.hasCrc && !ReadCrc(lock, dataPath, crcPath, bytes))
        return Outcome::Failed;
    const Outcome data = ReadData(dataPath, bytes.data);
    if (data != Outcome::Taken)
        return data;
    // The .crc too must be as it was: a torn copy is taken again.
    if (bytes.hasCrc) {
        std::string crcAfter;
        if (!lock.File().ReadPrefix(bytes.crc.size(), crcAfter) || crcAfter != bytes.crc)
            return Outcome::Torn;
    }
    return Outcome::Taken;
}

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
    const fs::path root = NativePath(rootDir);
    const fs::path dataPath = root / NativePath(id);
    const fs::path crcPath = root / NativePath(id + ".crc");

    std::error_code existence;
    if (fs::symlink_status(dataPath, existence).type() == fs::file_type::not_found)
        return Outcome::Absent;

    // The private folder comes first: without one there is nothing to copy
    // into, and the lock is not waited for in vain.
    const std::vector<PrivateTempDir::Base> bases = PrivateTempDir::Bases();
    size_t base = MakeFolder(bases, 0);
    if (!dir_.IsValid()) {
        LOG_WARNING << "store " << Text(dataPath) << " not read: no folder for its private copy";
        return Outcome::Failed;
    }

    StoreBytes bytes;
    const Outcome read = ReadUnderLock(dataPath, crcPath, budget, stop, bytes);
    if (read != Outcome::Taken)
        return read;
    if (WriteCopy(id, bytes.data, bytes.hasCrc ? &bytes.crc : nullptr, bases, base))
        return Outcome::Taken;
    LOG_WARNING << "store " << Text(dataPath) << " not read: no folder could take its private copy";
    return Outcome::Failed;
}

size_t StoreSnapshot::MakeFolder(const std::vector<PrivateTempDir::Base> &bases, size_t from)
{
    for (size_t base = from; base < bases.size(); ++base) {
        std::string error;
        if (dir_.Create(bases[base], error))
            return base;
        LOG_WARNING << "private folder for the store copy not made in " << Text(bases[base].folder) << ": " << error;
    }
    return bases.size();
}

bool StoreSnapshot::WriteCopy(const std::string &id, const std::string &data, const std::string *crc,
                              const std::vector<PrivateTempDir::Base> &bases, size_t base)
{
    // A copy that cannot be written (read-only or full folder) moves on to the next base.
    while (base < bases.size()) {
        const fs::path copyData = dir_.Path() / NativePath(id);
        const fs::path copyCrc = dir_.Path() / NativePath(id + ".crc");
        std::string error;
        if (WriteNewFile(copyData, data, error) && (!crc || WriteNewFile(copyCrc, *crc, error))) {
            taken_ = true;
            return true;
        }
        LOG_WARNING << "store copy not written in " << Text(dir_.Path()) << ": " << error;
        dir_.Remove();
        base = MakeFolder(bases, base + 1);
    }
    return false;
}

std::string StoreSnapshot::Dir() const
{
    return taken_ ? dir_.Path().u8string() : std::string();
}

} // namespace kelvoy
