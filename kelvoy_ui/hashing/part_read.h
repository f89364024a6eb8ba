#pragma once

// How an archive part is read, block by block, by every way a part is
// hashed: on its own, together with the others of its edition, and again to
// confirm a mismatch; each of those loops over Next. Any thread; a file has
// one reader at a time.

#include <atomic>
#include <cstdint>
#include <string>

#include "read_only_file.h"

namespace kelvoy {

// The digest is fed, the stop flag read and progress reported per chunk of a
// part checked on its own: the unit the window's progress counts in.
constexpr std::int64_t kChunkSize = 8192;
// The block a part checked on its own is read in where the CPU's caches are
// unknown, and the bounds of that block.
constexpr std::int64_t kAloneReadFallback = 8 * kChunkSize;
constexpr std::int64_t kAloneReadLeast = 4 * kChunkSize;
constexpr std::int64_t kAloneReadMost = 128 * kChunkSize;
// The block for a core whose level-2 cache holds level2Bytes (0: unknown):
// an eighth of it in whole chunks, within kAloneReadLeast..kAloneReadMost.
// The system copies each block out of the page cache into the buffer and
// the MD5 reads it back at once; a block that leaves room in the level-2
// cache for both sides of that copy keeps the MD5's reads there. 1 MiB
// blocks on a core of 512 KiB cost the kernel three to four times the time
// of 64 KiB ones, and one part took 1.2 times as long.
std::int64_t AloneReadSizeFor(std::int64_t level2Bytes);
// A part checked on its own is read in blocks this large: AloneReadSizeFor
// the cache this CPU reports, asked once. Any thread.
std::int64_t AloneReadSize();
// The system is asked this far ahead of a part read on its own, so the disk
// works while a block is hashed.
constexpr std::int64_t kAlonePrefetchSize = std::int64_t(4) << 20;
// Parts hashed together are read in blocks this large, one per lane or stream
// being read: the same speed as 1 MiB, a quarter of the memory.
constexpr std::int64_t kTogetherReadSize = 256 * 1024;

// How the read of one part ended.
enum class ReadEnd {
    Pending,  // not yet ended
    Complete, // read to its end at exactly its expected size
    Failed,   // a read failed (its error says why)
    Longer,   // more bytes than its size were there
    Shorter,  // it ended before its size
    Stopped,  // the stop flag was set before the part could be decided
};

// One part being read from its first byte, `size` bytes expected.
class PartRead {
public:
    PartRead(ReadOnlyFile &file, std::int64_t size) : file_(file), size_(size) {}

    // The next block, up to capacity bytes, into buffer: its size (> 0), or 0
    // once the read has ended (End() says how; Error() why it failed). Never
    // asks for more than one byte past the expected size, so a longer file
    // shows. At the end of the file, after the part's last read, the stop flag
    // is read once more: a stop that came while that read was under way
    // still keeps the part.
    std::int64_t Next(char *buffer, std::int64_t capacity, const std::atomic<bool> &stop);

    ReadEnd End() const { return end_; }
    const std::string &Error() const { return error_; }
    std::int64_t Done() const { return done_; }
    // Ends the read as Stopped, before its next block.
    void Stop() { end_ = ReadEnd::Stopped; }
    // Ends the read as Failed for `why`, before its next block.
    void Fail(const std::string &why)
    {
        end_ = ReadEnd::Failed;
        error_ = why;
    }
    // For a part read on its own in blocks of AloneReadSize(): while its reads
    // wait for the disk, asks the system for the bytes up to
    // kAlonePrefetchSize past the block just read, so the disk works while
    // that block is hashed. A read that took longer than kWaitedRead waited;
    // the hints then go on for kHintStretch bytes, so that reads the hints
    // made quick do not end them. From the page cache, no hint at all: each
    // one costs a walk over pages already there.
    void HintAhead();

    // A block of at most kAloneReadMost copied from the page cache takes some
    // 0.1 ms.
    static constexpr double kWaitedRead = 0.0005;
    static constexpr std::int64_t kHintStretch = std::int64_t(64) << 20;

private:
    ReadOnlyFile &file_;
    std::int64_t size_;
    std::int64_t done_ = 0;
    double lastRead_ = 0;           // seconds the last read took
    std::int64_t hintUntil_ = 0;    // hint while done_ is below this
    std::int64_t hintedUntil_ = -1; // the end of the range last hinted, -1: none
    ReadEnd end_ = ReadEnd::Pending;
    std::string error_;
};

} // namespace kelvoy
