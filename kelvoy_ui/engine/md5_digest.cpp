// MD5 through the system (OpenSSL EVP, CNG), or Qt's when the system has none.
#include "md5_digest.h"

#include <cstring>

#include "log_line.h"

Md5Digest::Md5Digest()
{
    // fallback_ is set here or not at all, so one digest never mixes the two implementations: the
    // pieces all go to the same one.
    if (!system_.IsValid()) {
        LOG_WARNING << "system md5 unavailable, using Qt's";
        fallback_ = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    }
}

void Md5Digest::Add(const void *data, std::size_t size)
{
    if (failed_ || size == 0)
        return;
    if (fallback_)
        fallback_->addData(static_cast<const char *>(data), static_cast<int>(size));
    else if (!system_.Add(data, size))
        failed_ = true;
}

bool Md5Digest::Finish(unsigned char (&out)[16])
{
    // Qt's hash has no failure to report here; failed_ is set only on the system_ path.
    if (fallback_) {
        const QByteArray result = fallback_->result();
        std::memcpy(out, result.constData(), 16);
        return true;
    }
    return !failed_ && system_.Finish(out);
}
