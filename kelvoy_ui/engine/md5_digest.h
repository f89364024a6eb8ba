#pragma once

// An MD5 digest fed in pieces: the system's, else Qt's.

#include <memory>

#include <QByteArray>
#include <QCryptographicHash>
#include <QtGlobal>

#include "system_md5.h"

// MD5 of bytes fed in pieces, through the system's fastest implementation;
// through Qt's when that cannot be set up (logged as a warning). A failure
// part-way is remembered: the result is then empty, never a wrong digest.
// Any thread; one owner.
class Md5Digest {
public:
    Md5Digest();

    void AddData(const char *data, qint64 size);
    // The 16-byte digest, or empty when it could not be computed. Once.
    QByteArray Result();

private:
    kelvoy::SystemMd5 system_;
    std::unique_ptr<QCryptographicHash> fallback_;
    bool failed_ = false;
};
