/*
 * Takes and drops the shared lock on one byte without ever blocking, so the waiting is left to
 * Acquire's loop.
 */
#include "shared_file_lock.h"

#include <windows.h>

#include "last_error.h"

namespace kelvoy {

SharedFileLock::Result SharedFileLock::TryOnce()
{
    // MMKV locks one byte at offset 0.
    OVERLAPPED byteZero{};
    // Shared, as LOCKFILE_EXCLUSIVE_LOCK is not passed.
    if (LockFileEx(static_cast<HANDLE>(file_.Handle()), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &byteZero))
        return Result::Locked;
    if (GetLastError() == ERROR_LOCK_VIOLATION)
        return Result::TimedOut;
    error_ = "LockFileEx: " + LastErrorText();
    return Result::Failed;
}

void SharedFileLock::Unlock()
{
    // Must name the same range that was locked.
    OVERLAPPED byteZero{};
    UnlockFileEx(static_cast<HANDLE>(file_.Handle()), 0, 1, 0, &byteZero);
}

} // namespace kelvoy
