/*
 * Reads one part block by block, checks its length against the expected size, and picks the block
 * size for a part read alone. Each read moves the count of bytes done and is timed; the hints
 * ahead rest on both, so they are asked for after a block has been read. Once an end is set, no
 * further read takes place.
 */
#include "part_read.h"

#include <algorithm>
#include <chrono>

#include "cpu_cache.h"

namespace kelvoy {

std::int64_t AloneReadSizeFor(std::int64_t level2Bytes)
{
    if (level2Bytes <= 0)
        return kAloneReadFallback;
    // Dividing by the chunk size and multiplying back rounds down to whole chunks. 512 KiB gives
    // 64 KiB; 128 KiB gives 16 KiB, which the lower bound raises to 32 KiB.
    const std::int64_t eighth = level2Bytes / 8 / kChunkSize * kChunkSize;
    return std::min(std::max(eighth, kAloneReadLeast), kAloneReadMost);
}

std::int64_t AloneReadSize()
{
    static const std::int64_t size = AloneReadSizeFor(Level2CacheBytes());
    return size;
}

std::int64_t PartRead::Next(char *buffer, std::int64_t capacity, const std::atomic<bool> &stop)
{
    if (end_ != ReadEnd::Pending)
        return 0;
    const auto began = std::chrono::steady_clock::now();
    const std::int64_t got = file_.Read(buffer, std::min(capacity, size_ - done_ + 1));
    lastRead_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (got < 0) {
        end_ = ReadEnd::Failed;
        error_ = file_.Error();
    } else if (got == 0) {
        // The length is judged before the stop flag, so a short file is reported as Shorter even
        // when a stop was asked for.
        end_ = done_ != size_ ? ReadEnd::Shorter : stop.load() ? ReadEnd::Stopped : ReadEnd::Complete;
    } else if (done_ + got > size_) {
        end_ = ReadEnd::Longer;
    } else {
        done_ += got;
        return got;
    }
    return 0;
}

void PartRead::HintAhead()
{
    if (lastRead_ > kWaitedRead)
        hintUntil_ = done_ + kHintStretch;
    if (done_ >= hintUntil_) {
        // Forgets the old window, so that hints resumed later start again at the block just read.
        hintedUntil_ = -1;
        return;
    }
    // The window ahead in full when hints begin, then one block more each.
    const std::int64_t from = std::max(done_, hintedUntil_);
    // With 64 KiB blocks, the first hint after block one covers 64 KiB to 4 MiB + 64 KiB, and the
    // next only the 64 KiB after that.
    const std::int64_t until = done_ + kAlonePrefetchSize;
    if (until > from)
        file_.Prefetch(from, until - from);
    hintedUntil_ = until;
}

} // namespace kelvoy
