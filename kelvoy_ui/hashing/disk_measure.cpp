// The first part's measure and the watch on the parts together.
#include "disk_measure.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace kelvoy {

namespace {

// Decimal gigabytes: 650,000,000 bytes per second give "0.65 GB/s".
std::string Rate(double bytesPerSecond)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GB/s", bytesPerSecond / 1e9);
    return text;
}

} // namespace

void AloneMeasure::Add(std::int64_t bytes, double readSeconds, double hashSeconds)
{
    bytes_ += bytes;
    // A negative interval counts as zero, so it can't take away time already summed.
    readSeconds_ += std::max(0.0, readSeconds);
    hashSeconds_ += std::max(0.0, hashSeconds);
}

AloneMeasure::Verdict AloneMeasure::Decide(bool ended) const
{
    // Reaching either limit is enough, and `ended` forces a verdict on whatever was measured.
    if (!ended && bytes_ < kBytes && readSeconds_ + hashSeconds_ < kSeconds)
        return Verdict::Undecided;
    // Must come before the comparison: with nothing read, 0 <= 0 would answer Together. Otherwise
    // 0.04 s of reading against 0.10 s of hashing gives Together, and 0.20 s against 0.10 s
    // OneAtATime.
    if (bytes_ == 0)
        return Verdict::OneAtATime;
    return readSeconds_ <= kReadShare * hashSeconds_ ? Verdict::Together : Verdict::OneAtATime;
}

double AloneMeasure::AloneRate() const
{
    const double seconds = readSeconds_ + hashSeconds_;
    return seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
}

std::string AloneMeasure::Figures() const
{
    // A read that waited for nothing measurable is given as a microsecond.
    const double bytes = static_cast<double>(bytes_);
    return Rate(bytes / std::max(readSeconds_, 1e-6)) + " read against " + Rate(bytes / std::max(hashSeconds_, 1e-6)) +
           " hashing";
}

bool TogetherWatch::Sample(double seconds, std::int64_t bytes)
{
    if (back_)
        return false;
    // Points are kept at least half a second apart, which bounds the vector however often Sample
    // is called.
    if (points_.empty() || seconds - points_.back().seconds >= kSeconds / 8)
        points_.push_back({seconds, bytes});
    // The oldest point still at least kSeconds back starts the window.
    size_t first = 0;
    // With points at 0, 0.5, 1.0 and so on, a sample at 4.6 drops the point at 0 and measures from
    // 0.5.
    while (first + 1 < points_.size() && seconds - points_[first + 1].seconds >= kSeconds)
        ++first;
    points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(first));
    const Point &from = points_.front();
    if (seconds - from.seconds < kSeconds)
        return false;
    // The divisor is at least kSeconds here. A rate equal to the lone one does not go back.
    rate_ = static_cast<double>(bytes - from.bytes) / (seconds - from.seconds);
    back_ = rate_ < aloneRate_;
    return back_;
}

std::string TogetherWatch::Figures() const
{
    char window[16];
    std::snprintf(window, sizeof window, "%g", kSeconds);
    return Rate(rate_) + " over the last " + window + " s against " + Rate(aloneRate_) + " for the first part alone";
}

} // namespace kelvoy
