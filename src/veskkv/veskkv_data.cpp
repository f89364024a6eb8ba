#include "veskkv_data.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "native_path.h"
#include "veskkv.h"
#include "log_line.h"
#include "private_temp_dir.h"
#include "store_snapshot.h"

namespace kelvoy {

namespace {

// A writer holds the lock exclusively for one write at a time; a launcher
// that keeps it longer than this is not waited for.
const std::chrono::milliseconds kLockWait(3000);

// A launcher writing in single-process mode takes no lock, so a copy can catch
// it half-way; such a copy is taken again after a short pause.
const int kSnapshotAttempts = 3;
const std::chrono::milliseconds kRetryPause(50);
const std::chrono::milliseconds kStopPoll(1);

// The launcher's store whose copy this thread has MMKV load, as the log names
// it: MMKV's own messages name only the copy, or only the store's id.
thread_local std::string t_store;

// Names store in the log lines MMKV causes on this thread while it lives.
class StoreInLog {
public:
    explicit StoreInLog(const std::string &rootDir, const std::string &id)
    {
        t_store = Utf8Path(NativePath(rootDir) / NativePath(id));
    }
    ~StoreInLog() { t_store.clear(); }
    StoreInLog(const StoreInLog &) = delete;
    StoreInLog &operator=(const StoreInLog &) = delete;
};

std::string StoreName(const char *id)
{
    if (!t_store.empty())
        return t_store;
    return id ? std::string(id) : std::string();
}

// MMKV's log lines, from warnings up, as warnings naming the store. MMKV's
// threshold is the process's, so lower levels are dropped here too.
void LogMmkvLine(int level, const char *, int, const char *function, const char *message)
{
    if (level < VESKKV_LOG_WARNING)
        return;
    LOG_WARNING << "store " << StoreName(nullptr) << ": MMKV " << (level >= VESKKV_LOG_ERROR ? "error" : "warning")
                << " in " << (function ? function : "") << ": " << (message ? message : "");
}

// MMKV's verdict on a damaged store: its content is discarded.
void LogMmkvError(const char *id, int error)
{
    LOG_WARNING << "store " << StoreName(id) << " is damaged, its content discarded: "
                << (error == VESKKV_ERROR_CRC_CHECK_FAIL ? "MMKV's CRC check failed"
                                                         : "its data length does not fit the file");
}

// MMKV reports to the log from warnings up; its info lines would flood it.
void Prepare(const std::string &rootDir)
{
    veskkv_initialize(rootDir.c_str(), VESKKV_LOG_WARNING, LogMmkvLine);
    veskkv_set_error_handler(LogMmkvError);
}

bool Stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Sleeps for pause unless stop is set first; false when it was.
bool Pause(std::chrono::milliseconds pause, const std::atomic<bool> *stop)
{
    const auto end = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < end) {
        if (Stopped(stop))
            return false;
        std::this_thread::sleep_for(kStopPoll);
    }
    return !Stopped(stop);
}

// The whole-job read on a snapshot: prepare, open, size, read, close. MMKV
// loads the copy as it loads any store of its own, including its recovery
// from the last confirmed length; what it finds wrong reaches the log.
std::string ReadValue(const std::string &id, const std::string &rootDir, const std::string &key)
{
    Prepare(rootDir);
    std::string result;
    const veskkv_handle handle = veskkv_open(id.c_str(), "", rootDir.c_str(), true);
    uint64_t size = 0;
    if (veskkv_value_size(handle, key.c_str(), &size) == VESKKV_OK) {
        std::vector<char> buffer(static_cast<size_t>(size), '\0');
        uint64_t written = 0;
        if (veskkv_read_bytes(handle, key.c_str(), buffer.data(), buffer.size(), &written) == VESKKV_OK)
            result.assign(buffer.data(), static_cast<size_t>(written));
    }
    veskkv_close(handle);
    return result;
}

} // namespace

std::string VeskkvData::GetDataValue(const std::string &id, const std::string &rootDir, const std::string &key,
                                     const std::atomic<bool> *stop)
{
    if (Stopped(stop))
        return std::string();
    const std::string storeId = id.empty() ? std::string(VESKKV_DEFAULT_ID) : id;
    PrivateTempDir::RemoveStale(PrivateTempDir::Bases());
    StoreSnapshot::LockBudget lockBudget{kLockWait};
    for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
        if (attempt > 0 && !Pause(kRetryPause, stop))
            return std::string();
        StoreSnapshot snapshot;
        switch (snapshot.Take(rootDir, storeId, lockBudget, stop)) {
        case StoreSnapshot::Outcome::Taken: {
            const StoreInLog store(rootDir, storeId);
            return ReadValue(storeId, snapshot.Dir(), key);
        }
        case StoreSnapshot::Outcome::Torn:
            continue;
        case StoreSnapshot::Outcome::Absent:
        case StoreSnapshot::Outcome::Stopped:
        case StoreSnapshot::Outcome::Failed:
            return std::string();
        }
    }
    LOG_WARNING << "store " << (NativePath(rootDir) / NativePath(storeId)).u8string()
                << " not read: it changed while being copied, " << std::to_string(kSnapshotAttempts) << " times";
    return std::string();
}

} // namespace kelvoy
