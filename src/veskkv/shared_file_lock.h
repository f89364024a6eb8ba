#pragma once

#include <chrono>
#include <filesystem>

// MMKV's inter-process lock on one store, taken in shared mode from outside
// MMKV. MMKV locks a store's ".crc" file as a whole: flock on POSIX, LockFileEx
// on byte 0 on Windows, exclusive while it writes. This takes the same lock
// shared, on a read-only handle of its own, so a multi-process writer cannot
// change the store while the lock is held. The file is never created or
// written. Do not hold it while this process has the same store open through
// MMKV: both locks belong to the process and would block each other.
// One thread at a time; released on destruction.
class SharedFileLock {
public:
    enum class Result {
        Locked,   // held until Release or destruction
        Missing,  // the file does not exist
        TimedOut, // another holder kept it exclusive for the whole wait
        Failed,   // could not be opened or locked
    };

    SharedFileLock() = default;
    ~SharedFileLock();

    // Opens path read-only and polls for the shared lock for at most wait.
    Result Acquire(const std::filesystem::path &path, std::chrono::milliseconds wait);
    void Release();

    SharedFileLock(const SharedFileLock &) = delete;
    SharedFileLock &operator=(const SharedFileLock &) = delete;

private:
#ifdef _WIN32
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};
