#pragma once

#include <string>

#include "veskkv/private_temp_dir.h"

// A private copy of one MMKV store, so that reading it never touches the
// original: MMKV 1.3.0 has no read-only open, and opening a store repairs,
// truncates, grows or creates its files and needs write access to its
// directory. Take copies "<rootDir>/<id>" and, when present, "<rootDir>/<id>.crc"
// into a new private temporary directory. The copy is made under MMKV's own
// inter-process lock of the store in shared mode, with a bounded wait, so a
// writer in multi-process mode is never caught half-way; nothing in rootDir is
// created, locked exclusively or written. The copy is removed on destruction;
// close any store opened on it first. Any thread; one owner.
class StoreSnapshot {
public:
    StoreSnapshot() = default;

    // False when no copy was made: no data file, an id that MMKV would not
    // store under its own name, an unreadable file, no temporary directory,
    // or the lock not had within the wait.
    bool Take(const std::string &rootDir, const std::string &id);

    // The copy's directory as UTF-8; empty before a successful Take.
    std::string Dir() const;

private:
    PrivateTempDir dir_;
    bool taken_ = false;
};
