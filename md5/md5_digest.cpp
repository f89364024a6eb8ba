// MD5 through the system (OpenSSL EVP, CNG), or the lanes' scalar code when
// the system has none.
#include "md5_digest.h"

#include "log_line.h"

namespace kelvoy {

Md5Digest::Md5Digest() : scalar_(Md5LaneStart())
{
    if (!system_.IsValid()) {
        LOG_WARNING << "system md5 unavailable, using the scalar lane code";
        fallback_ = true;
    }
}

void Md5Digest::Add(const void *data, std::size_t size)
{
    if (failed_ || size == 0)
        return;
    if (fallback_)
        Md5LaneAdd(scalar_, static_cast<const unsigned char *>(data), size);
    else if (!system_.Add(data, size))
        failed_ = true;
}

bool Md5Digest::Finish(unsigned char (&out)[16])
{
    if (fallback_) {
        Md5LaneDigest(scalar_, out);
        return true;
    }
    return !failed_ && system_.Finish(out);
}

} // namespace kelvoy
