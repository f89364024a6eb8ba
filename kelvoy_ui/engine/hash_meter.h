#pragma once

// How far a run's hashing has come, for a speed and a time left: written by
// the checking thread as it reports progress, read by any thread.

#include <atomic>
#include <cstdint>

struct HashMeter {
    // Bytes of parts hashed so far in the run (a confirmation's second read
    // not counted).
    std::atomic<std::int64_t> bytes{0};
    // Whether parts are being hashed now.
    std::atomic<bool> active{false};
};
