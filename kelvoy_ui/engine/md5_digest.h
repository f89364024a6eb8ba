#pragma once

// An MD5 digest fed in pieces: the system's, else Qt's.

#include <cstddef>
#include <memory>

#include <QCryptographicHash>

#include "system_md5.h"

// MD5 of bytes fed in pieces, through the system's fastest implementation;
// through Qt's when that cannot be set up (logged as a warning). A failure
// part-way is remembered: there is then no digest, never a wrong one.
// Any thread; one owner.
class Md5Digest {
public:
    Md5Digest();

    void Add(const void *data, std::size_t size);
    // The 16-byte digest into out; false when it could not be computed. Once.
    bool Finish(unsigned char (&out)[16]);

private:
    kelvoy::SystemMd5 system_;
    std::unique_ptr<QCryptographicHash> fallback_;
    bool failed_ = false;
};
