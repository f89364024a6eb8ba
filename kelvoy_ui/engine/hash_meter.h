#pragma once

// How far a run's hashing has come, for a speed and a time left: written by
// the checking thread as it reports progress, read by any thread.

#include <atomic>
#include <cstdint>

namespace kelvoy {

struct HashMeter {
    // Bytes of parts hashed so far in the run (a confirmation's second read
    // not counted).
    std::atomic<std::int64_t> bytes{0};
    // Bytes the run is to hash, as far as known: the parts opened to be
    // hashed in each game reached so far.
    std::atomic<std::int64_t> total{0};
    // Whether parts are being hashed now.
    std::atomic<bool> active{false};
};

} // namespace kelvoy
