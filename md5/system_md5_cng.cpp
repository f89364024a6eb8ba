/*
 * Computes one MD5 digest through Windows CNG: the constructor opens the provider and creates a
 * hash on it, Add feeds that hash and Finish reads the digest out. The two handles are stored only
 * once both exist, so a non-null context_ marks a usable object.
 */
#include "system_md5.h"

#include <windows.h>

#include <bcrypt.h>

namespace kelvoy {

namespace {

bool Succeeded(NTSTATUS status)
{
    return status >= 0;
}

} // namespace

SystemMd5::SystemMd5()
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
        return;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // No object buffer: the system keeps the hash state itself (Windows 7 on).
    if (!Succeeded(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        ::BCryptCloseAlgorithmProvider(algorithm, 0);
        return;
    }
    algorithm_ = algorithm;
    context_ = hash;
}

SystemMd5::~SystemMd5()
{
    // The hash is destroyed before the provider it was created from is closed.
    if (context_)
        ::BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(context_));
    if (algorithm_)
        ::BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
}

bool SystemMd5::Add(const void *data, std::size_t size)
{
    if (!context_)
        return false;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        // BCryptHashData takes its length as a 32-bit ULONG, so input goes in pieces of at most 1
        // GiB: 2.5 GiB is added as 1, 1 and 0.5.
        const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        if (!Succeeded(
                ::BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(context_), const_cast<PUCHAR>(bytes), piece, 0)))
            return false;
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool SystemMd5::Finish(unsigned char (&out)[16])
{
    return context_ && Succeeded(::BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(context_), out, 16, 0));
}

} // namespace kelvoy
