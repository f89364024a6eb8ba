/*
 * Reads a file of known size piece by piece and settles in end_ how the reading ended; after that,
 * Next returns 0.
 */
#include "part_read.h"

#include <algorithm>

std::int64_t PartRead::Next(char *buffer, std::int64_t capacity, const std::atomic<bool> &stop)
{
    if (end_ != ReadEnd::Pending)
        return 0;
    // Asks for one byte too many: with size_ and done_ both 10, an 11-byte file yields 1 and ends
    // as Longer.
    const std::int64_t got = file_.Read(buffer, std::min(capacity, size_ - done_ + 1));
    if (got < 0) {
        end_ = ReadEnd::Failed;
        error_ = file_.Error();
    } else if (got == 0) {
        end_ = done_ != size_ ? ReadEnd::Shorter : stop.load() ? ReadEnd::Stopped : ReadEnd::Complete;
    } else if (done_ + got > size_) {
        end_ = ReadEnd::Longer;
    } else {
        done_ += got;
        return got;
    }
    return 0;
}

void PartRead::HintAhead(std::int64_t got)
{
    if (done_ == got)
        file_.Prefetch(got, kAlonePrefetchSize);
    else
        file_.Prefetch(done_ + kAlonePrefetchSize - kAloneReadSize, kAloneReadSize);
}
