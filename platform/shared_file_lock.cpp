/*
 * Polls for a shared lock on a file opened read-only, with a short sleep between tries, until it
 * is granted, fails, the wait runs out or a stop is asked for. TryOnce and Unlock make the
 * platform's locking calls on the open file. Every way out of the polling loop but Locked closes
 * the file again.
 */
#include "shared_file_lock.h"

#include <thread>

#include "native_path.h"

namespace kelvoy {

namespace {
// Small, so that a stop request or the writer's release is noticed at once.
const std::chrono::milliseconds kPollInterval(1);
} // namespace

SharedFileLock::~SharedFileLock()
{
    Release();
}

SharedFileLock::Result SharedFileLock::Acquire(const std::filesystem::path &path, std::chrono::milliseconds wait,
                                               const std::atomic<bool> *stop)
{
    Release();
    error_.clear();
    waited_ = std::chrono::milliseconds(0);
    switch (file_.Open(Utf8Path(path), ReadOnlyFile::Access::Random)) {
    case ReadOnlyFile::OpenResult::Opened:
        break;
    case ReadOnlyFile::OpenResult::Missing:
        return Result::Missing;
    case ReadOnlyFile::OpenResult::Failed:
        error_ = file_.Error();
        return Result::Failed;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + wait;
    // A stop already set ends this before the first try, while a wait of 0 still gets one try,
    // since the deadline is checked after it.
    for (;;) {
        if (stop && stop->load()) {
            Release();
            return Result::Stopped;
        }
        const Result result = TryOnce();
        const auto now = std::chrono::steady_clock::now();
        waited_ = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
        if (result == Result::Locked) {
            locked_ = true;
            return result;
        }
        if (result == Result::Failed || now >= deadline) {
            Release();
            return result;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

void SharedFileLock::Release()
{
    // Unlock needs the file still open, so it comes before Close.
    if (locked_)
        Unlock();
    locked_ = false;
    file_.Close();
}

} // namespace kelvoy
