// MD5 through the system (OpenSSL EVP, CNG), or Qt's when the system has none.
#include "md5_digest.h"

#include "log_line.h"

Md5Digest::Md5Digest()
{
    if (!system_.IsValid()) {
        LOG_WARNING << "system md5 unavailable, using Qt's";
        fallback_ = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    }
}

void Md5Digest::AddData(const char *data, qint64 size)
{
    if (failed_ || size <= 0)
        return;
    if (fallback_)
        fallback_->addData(data, static_cast<int>(size));
    else if (!system_.Add(data, static_cast<std::size_t>(size)))
        failed_ = true;
}

QByteArray Md5Digest::Result()
{
    if (fallback_)
        return fallback_->result();
    unsigned char out[16];
    if (failed_ || !system_.Finish(out))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(out), 16);
}
