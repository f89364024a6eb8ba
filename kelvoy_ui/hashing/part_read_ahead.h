#pragma once

// A part read on its own by a thread of its own, a few blocks ahead of the
// thread that hashes it: the copy out of the page cache, the kernel's work
// for a read from the disk and any wait for it then take place on another
// core while the MD5 runs on the hashing one, which makes no system call. On
// two cores one part took 0.93 of one MD5 stream's limit page-cached with
// its reads on the hashing thread and 0.96 with them here; cold, 12.2 s
// against 9.1 s.
//
// Threads: the owner's thread constructs, calls Next and destroys; the
// reader thread alone uses the PartRead (its Next and HintAhead) from
// construction until Next has returned the end or the object is destroyed.
// Destruction lets the block read under way, if any, finish, then joins. A
// failure on the reader thread (memory for a read's error text) ends the
// read as Failed, "its read-ahead thread failed: ...", instead of the
// process.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "part_read.h"

namespace kelvoy {

class PartReadAhead {
public:
    // The bytes of a slot, filled by as many whole blocks as fit (one at
    // least), and the slots read ahead of the owner: 4 MiB for blocks of up
    // to 1 MiB. A slot is handed over at once; 1 MiB slots cost the least
    // handing over of the sizes tried, with the same hashing.
    static constexpr std::int64_t kSlotBytes = std::int64_t(1) << 20;
    static constexpr int kSlots = 4;
    // The blocks of blockSize a slot holds.
    static std::int64_t BlocksPerSlot(std::int64_t blockSize);

    // Starts reading `read` on from where it is, in reads of up to blockSize
    // bytes each followed by read.HintAhead(), BlocksPerSlot(blockSize) reads
    // a slot. Reads stop at the read's end, which reads `stop` once more as
    // PartRead::Next does. When the thread or the slots cannot be had,
    // Running() is false, nothing was read, and the owner reads `read` itself.
    PartReadAhead(PartRead &read, std::int64_t blockSize, const std::atomic<bool> &stop);
    ~PartReadAhead();
    PartReadAhead(const PartReadAhead &) = delete;
    PartReadAhead &operator=(const PartReadAhead &) = delete;

    bool Running() const { return reader_.joinable(); }

    // The next bytes read, in order: valid until the next call of Next. Empty
    // (size 0) once the read has ended; read.End() then says how, Failed
    // where the reader thread failed.
    struct Bytes {
        const char *data = nullptr;
        std::int64_t size = 0;
    };
    Bytes Next();

private:
    enum class Failure { None, OutOfMemory, Other };

    // The reader thread: ReadSlots, its failure caught.
    void Read();
    void ReadSlots();

    PartRead &read_;
    const std::int64_t blockSize_;
    const std::int64_t slotSize_; // BlocksPerSlot(blockSize_) blocks
    const std::atomic<bool> &stop_;
    std::vector<char> slots_;
    std::int64_t filled_[kSlots] = {};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t produced_ = 0;       // slots filled, in all
    std::int64_t consumed_ = 0;       // slots the owner is done with, in all
    bool ended_ = false;              // the reader read to the end: nothing after produced_
    Failure failure_ = Failure::None; // why the reader ended early, if it did
    std::atomic<bool> quit_{false};   // the owner wants no more: read between blocks
    bool holding_ = false;            // the owner holds slot consumed_ % kSlots
    std::thread reader_;
};

} // namespace kelvoy
