/*
 * Takes a shared lock on the first byte of an existing file by polling, and holds it through the
 * handle kept in handle_. Acquire first releases an earlier lock and stores the new handle only
 * once locked, so a null handle_ means there is nothing to release.
 */
#include "veskkv/shared_file_lock.h"

#include <thread>

#include <windows.h>

namespace {
const std::chrono::milliseconds kPollInterval(1);

// MMKV locks one byte at offset 0.
OVERLAPPED ByteZero()
{
    OVERLAPPED overlapped{};
    return overlapped;
}
} // namespace

SharedFileLock::~SharedFileLock()
{
    Release();
}

SharedFileLock::Result SharedFileLock::Acquire(const std::filesystem::path &path, std::chrono::milliseconds wait)
{
    Release();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? Result::Missing : Result::Failed;
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // The OVERLAPPED carries the offset of the range, zero here, and starts fresh for each
        // attempt.
        OVERLAPPED overlapped = ByteZero();
        // Without LOCKFILE_EXCLUSIVE_LOCK the lock is shared, so other readers can hold it too.
        if (LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) {
            handle_ = file;
            return Result::Locked;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            CloseHandle(file);
            return Result::Failed;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            CloseHandle(file);
            return Result::TimedOut;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

void SharedFileLock::Release()
{
    if (!handle_)
        return;
    OVERLAPPED overlapped = ByteZero();
    // The range must match the one locked: one byte at offset 0.
    UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &overlapped);
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}
