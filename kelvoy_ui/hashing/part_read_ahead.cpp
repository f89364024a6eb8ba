/*
 * Runs a reader thread that fills a ring of slots while the owner takes them in order. Two running
 * counts, slots produced and slots consumed, tell both sides what is free and what is ready; they
 * change under the mutex, and one condition variable wakes either side. Slot bytes are copied
 * without the lock, since a slot belongs to one side at a time. After the last slot is taken, the
 * owner joins the reader and may use the PartRead again.
 */
#include "part_read_ahead.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

namespace kelvoy {

std::int64_t PartReadAhead::BlocksPerSlot(std::int64_t blockSize)
{
    // 64 KiB blocks give 16 to a slot; a block above 1 MiB still gets a slot of its own size.
    return std::max<std::int64_t>(1, kSlotBytes / blockSize);
}

PartReadAhead::PartReadAhead(PartRead &read, std::int64_t blockSize, const std::atomic<bool> &stop)
    : read_(read), blockSize_(blockSize), slotSize_(BlocksPerSlot(blockSize) * blockSize), stop_(stop)
{
    try {
        // Sized before the thread starts, because the reader writes into it at once.
        slots_.resize(static_cast<size_t>(kSlots * slotSize_));
        reader_ = std::thread(&PartReadAhead::Read, this);
    } catch (const std::bad_alloc &) {
        // Assigning a new vector gives the memory back, which clear() would not, as the owner now
        // reads without these slots.
        slots_ = std::vector<char>();
    } catch (const std::system_error &) {
        slots_ = std::vector<char>();
    }
}

PartReadAhead::~PartReadAhead()
{
    // Either the thread never started, or Next has already joined it at the end.
    if (!reader_.joinable())
        return;
    {
        // Taken so that the reader cannot miss the flag between its test and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_.store(true);
    }
    changed_.notify_all();
    reader_.join();
}

void PartReadAhead::Read()
{
    // An exception that left the thread's function would end the process. A slot being filled when
    // one is caught is not counted, so its bytes never reach the owner.
    try {
        ReadSlots();
    } catch (const std::exception &error) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = dynamic_cast<const std::bad_alloc *>(&error) ? Failure::OutOfMemory : Failure::Other;
            ended_ = true;
        }
        changed_.notify_all();
    }
}

void PartReadAhead::ReadSlots()
{
    for (std::int64_t slot = 0;; ++slot) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Slot 4 shares its memory with slot 0, so it waits until consumed_ is 1: the owner
            // may still be hashing those bytes.
            changed_.wait(lock, [&]() { return quit_.load() || slot - consumed_ < kSlots; });
            if (quit_.load())
                return;
        }
        char *const data = slots_.data() + (slot % kSlots) * slotSize_;
        std::int64_t filled = 0;
        bool end = false;
        while (filled < slotSize_) {
            // Tested before each block, so the destructor waits for one read at most and not for a
            // whole slot.
            if (quit_.load())
                return;
            const std::int64_t got = read_.Next(data + filled, std::min(blockSize_, slotSize_ - filled), stop_);
            if (got == 0) {
                end = true;
                break;
            }
            read_.HintAhead();
            filled += got;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The last slot may be partly full and is handed over with its true size. An empty one
            // is not counted, since size 0 tells the owner that the read has ended.
            if (filled > 0) {
                filled_[slot % kSlots] = filled;
                ++produced_;
            }
            ended_ = end;
        }
        changed_.notify_all();
        if (end)
            return;
    }
}

// Call it only where Running() was true after construction: without a reader nothing would end the
// wait below.
PartReadAhead::Bytes PartReadAhead::Next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The slot from the previous call is freed only now, because its bytes had to stay valid until
    // this call.
    if (holding_) {
        holding_ = false;
        ++consumed_;
        lock.unlock();
        changed_.notify_all();
        lock.lock();
    }
    // Slots still waiting are handed out before the end is reported, even when ended_ is already
    // set.
    changed_.wait(lock, [this]() { return produced_ > consumed_ || ended_; });
    if (produced_ == consumed_) {
        lock.unlock();
        // The reader's last use of the PartRead is behind it.
        if (reader_.joinable())
            reader_.join();
        // Read without the mutex, which is sound because the reader has been joined. Fail also
        // touches the PartRead, so it too must come after the join.
        if (failure_ != Failure::None)
            read_.Fail(failure_ == Failure::OutOfMemory ? "its read-ahead thread failed: out of memory"
                                                        : "its read-ahead thread failed");
        return {};
    }
    holding_ = true;
    const std::int64_t slot = consumed_ % kSlots;
    return {slots_.data() + slot * slotSize_, filled_[slot]};
}

} // namespace kelvoy
