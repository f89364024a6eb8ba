#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "private_temp_dir.h"

namespace kelvoy {

// A private copy of one MMKV store, so that reading it never touches the
// original: MMKV 1.3.0 has no read-only open, and opening a store repairs,
// truncates, grows or creates its files and needs write access to its
// directory. Take copies "<rootDir>/<id>" and, when present, "<rootDir>/<id>.crc"
// into a new private directory (PrivateTempDir). The files are read under
// MMKV's own inter-process lock of the store in shared mode (SharedFileLock),
// so a writer in multi-process mode is never caught half-way; a writer that
// takes no lock is noticed by the files changing while they were read.
// Nothing in rootDir is created, locked exclusively or written. Every failure
// on our side is logged as a warning with its cause. The copy is removed on
// destruction; close any store opened on it first. Any thread; one owner.
class StoreSnapshot {
public:
    enum class Outcome {
        Taken,   // Dir() holds the copy
        Absent,  // no data file: nothing to read, nothing logged
        Torn,    // the store changed while it was read: take it again
        Stopped, // *stop was set: nothing logged
        Failed,  // logged as a warning
    };

    // The largest data file copied. The launcher's store is a few KiB; MMKV's
    // load of the copy cannot be interrupted, and its time grows with the
    // number of entries: a store of this size filled with the smallest
    // entries (about 80,000) loads in about 0.1 s on a 2-core machine, so a
    // close never waits long for it.
    static constexpr std::uint64_t kMaxStoreBytes = 1024 * 1024;

    StoreSnapshot() = default;

    // How long the lock may still be waited for, over every Take of one read.
    struct LockBudget {
        std::chrono::milliseconds remaining;
    };

    // Copies the store, waiting for its lock within budget; stop (may be null)
    // ends the wait at once.
    Outcome Take(const std::string &rootDir, const std::string &id, LockBudget &budget, const std::atomic<bool> *stop);

    // The copy's directory as UTF-8; empty unless the last Take returned Taken.
    std::string Dir() const;

private:
    // Creates the private folder in the first of bases from `from` on that
    // takes it; returns its index, bases.size() when none did.
    size_t MakeFolder(const std::vector<PrivateTempDir::Base> &bases, size_t from);
    // Writes the copy into the private folder, moving on to the next bases
    // when one cannot take it; crc null: the store has no .crc.
    bool WriteCopy(const std::string &id, const std::string &data, const std::string *crc,
                   const std::vector<PrivateTempDir::Base> &bases, size_t base);

    PrivateTempDir dir_;
    bool taken_ = false;
};

} // namespace kelvoy
