#pragma once

// What the disk gives a measured plan: the first part hashed alone, timed,
// and the parts together afterwards, watched. Arithmetic on the bytes and
// seconds they are given (the caller reads the clock); each object belongs
// to one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvoy {

// What the first part of an edition, hashed alone with the system's MD5,
// shows of the disk: each block's bytes, the seconds its read waited and the
// seconds its hashing took. The disk keeps ahead of that one stream when the
// reads take no longer than the hashing (the system reads ahead while a
// block is hashed, so a read waits only for what the disk is behind): the
// parts together then get at least what one stream would, and more as far
// as the disk gives more; TogetherWatch goes back where they do not.
class AloneMeasure {
public:
    enum class Verdict { Undecided, Together, OneAtATime };
    // Enough to decide: this many bytes, or seconds of reading and hashing.
    static constexpr std::int64_t kBytes = std::int64_t(64) << 20;
    static constexpr double kSeconds = 1.0;
    // Together when the reads waited at most this share of the hashing time:
    // the disk at one MD5 stream's speed or faster.
    static constexpr double kReadShare = 1.0;

    void Add(std::int64_t bytes, double readSeconds, double hashSeconds);
    // Undecided until enough is measured; decided at once when the part has
    // ended (nothing read: one at a time).
    Verdict Decide(bool ended) const;

    std::int64_t Bytes() const { return bytes_; }
    // Bytes per second of reading and hashing: what one part alone achieves.
    double AloneRate() const;
    // "1.90 GB/s read against 0.65 GB/s hashing"
    std::string Figures() const;

private:
    std::int64_t bytes_ = 0;
    double readSeconds_ = 0;
    double hashSeconds_ = 0;
};

// Parts hashed together after a measure, fed the bytes hashed across the
// edition with the time (seconds, any origin): says to go back to one part at
// a time once the combined rate over the last kSeconds is below what the
// first part achieved alone (a disk that seeks after all, or a first part
// that came from the page cache).
class TogetherWatch {
public:
    static constexpr double kSeconds = 4.0;

    explicit TogetherWatch(double aloneRate) : aloneRate_(aloneRate) {}
    // True once, at the sample where it is time to go back.
    bool Sample(double seconds, std::int64_t bytes);
    // "0.10 GB/s over the last 4 s against 0.61 GB/s for the first part alone"
    std::string Figures() const;

private:
    struct Point {
        double seconds;
        std::int64_t bytes;
    };
    double aloneRate_;
    double rate_ = 0;
    bool back_ = false;
    std::vector<Point> points_; // one per kSeconds / 8 at most, the last window's
};

} // namespace kelvoy
