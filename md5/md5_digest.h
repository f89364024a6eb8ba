#pragma once

#include <cstddef>

#include "md5_lanes.h"
#include "system_md5.h"

namespace kelvoy {

// MD5 of bytes fed in pieces, through the system's fastest implementation;
// through the lanes' scalar code (Md5LaneAdd) when that cannot be set up,
// logged as one warning. A failure part-way is remembered: Finish then gives
// no digest, never a wrong one. Any thread; one owner.
class Md5Digest {
public:
    Md5Digest();

    void Add(const void *data, std::size_t size);
    // The 16-byte digest into out; false when it could not be computed. Once.
    bool Finish(unsigned char (&out)[16]);

    Md5Digest(const Md5Digest &) = delete;
    Md5Digest &operator=(const Md5Digest &) = delete;

private:
    SystemMd5 system_;
    bool fallback_ = false;
    Md5LaneState scalar_;
    bool failed_ = false;
};

} // namespace kelvoy
