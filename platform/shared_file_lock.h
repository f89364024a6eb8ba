#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "read_only_file.h"

namespace kelvoy {

// MMKV's inter-process lock on one store, taken in shared mode from outside
// MMKV. MMKV locks a store's ".crc" file: flock on the whole file on POSIX,
// LockFileEx on byte 0 on Windows, exclusive while it writes. A launcher
// running under Wine locks through LockFileEx too, which Wine's server turns
// into a POSIX record lock (fcntl) on the same byte; flock and fcntl locks do
// not see each other, so on POSIX both are taken: flock shared and an fcntl
// read lock on byte 0. The file is opened read-only and never created or
// written. Read it through File() only: closing any other descriptor of the
// file in this process would drop the fcntl lock. Do not hold it while this
// process has the same store open through MMKV: both locks belong to the
// process and would block each other. One thread at a time; released on
// destruction.
class SharedFileLock {
public:
    enum class Result {
        Locked,   // held until Release or destruction
        Missing,  // the file does not exist
        TimedOut, // another holder kept it exclusive for the whole wait
        Stopped,  // *stop was set while waiting
        Failed,   // could not be opened or locked; see Error()
    };

    SharedFileLock() = default;
    ~SharedFileLock();

    // Opens path read-only and polls for the shared lock for at most wait;
    // gives up at once when stop (may be null) is set.
    Result Acquire(const std::filesystem::path &path, std::chrono::milliseconds wait, const std::atomic<bool> *stop);
    void Release();

    // The locked file while Locked.
    ReadOnlyFile &File() { return file_; }
    // Why Acquire failed.
    const std::string &Error() const { return error_; }
    // How long the last Acquire polled for the lock (at least the wait when TimedOut).
    std::chrono::milliseconds Waited() const { return waited_; }

    SharedFileLock(const SharedFileLock &) = delete;
    SharedFileLock &operator=(const SharedFileLock &) = delete;

private:
    // One non-blocking try: Locked, TimedOut (held by another: try again) or Failed.
    Result TryOnce();
    void Unlock();

    ReadOnlyFile file_;
    bool locked_ = false;
    std::string error_;
    std::chrono::milliseconds waited_{0};
};

} // namespace kelvoy
