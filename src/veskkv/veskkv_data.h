#pragma once

#include <string>

// Reads and writes one value of an MMKV store in a single call; no handle
// outlives a call. Byte strings in and out; ids, keys and paths are UTF-8.
// Called from the repair worker's thread, one call at a time.
class VeskkvData {
public:
    // The value under key in store id at rootDir; empty when it cannot be read.
    // Reads a private copy of the store (StoreSnapshot), never the files in
    // rootDir, which stay exactly as they were. A copy that fails MMKV's
    // checksum is taken again, a few times, before giving up.
    static std::string GetDataValue(const std::string &id, const std::string &rootDir,
                                    const std::string &key);
    // Stores value under key; true when the store accepted it.
    static bool SetDataValue(const std::string &id, const std::string &rootDir,
                             const std::string &key, const std::string &value);
};
