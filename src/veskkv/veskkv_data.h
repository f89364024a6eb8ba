#pragma once

#include <atomic>
#include <string>

namespace kelvoy {

// Reads and writes one value of an MMKV store in a single call; no handle
// outlives a call. Byte strings in and out; ids, keys and paths are UTF-8.
// Called from the repair worker's thread, one call at a time.
class VeskkvData {
public:
    // The value under key in store id at rootDir; empty when it cannot be read.
    // Reads a private copy of the store (StoreSnapshot), never the files in
    // rootDir, which stay exactly as they were; MMKV loads (and, as it would,
    // repairs) the copy. A copy torn by a writer is taken again, a few times.
    // Waits for the store's lock a few seconds at most. When stop (may be
    // null) is set, gives up at once with an empty result and nothing logged;
    // every other failure on our side is logged as a warning with its cause.
    // MMKV's own warnings and errors on the copy (a failed CRC check, a wrong
    // length, its discarding a damaged store's content) are logged as
    // warnings naming the store in rootDir.
    static std::string GetDataValue(const std::string &id, const std::string &rootDir, const std::string &key,
                                    const std::atomic<bool> *stop = nullptr);
};

} // namespace kelvoy
