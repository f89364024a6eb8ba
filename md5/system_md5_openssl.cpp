/*
 * Computes one MD5 digest through OpenSSL's EVP interface, on a context held from construction to
 * destruction.
 */
#include "system_md5.h"

#include <openssl/evp.h>

namespace kelvoy {

SystemMd5::SystemMd5()
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1) {
        context_ = context;
        return;
    }
    // Reached when either the allocation or the MD5 setup failed; EVP_MD_CTX_free accepts null,
    // and context_ stays null.
    EVP_MD_CTX_free(context);
}

SystemMd5::~SystemMd5()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(context_));
}

bool SystemMd5::Add(const void *data, std::size_t size)
{
    return context_ && EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(context_), data, size) == 1;
}

bool SystemMd5::Finish(unsigned char (&out)[16])
{
    unsigned int length = 0;
    return context_ && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(context_), out, &length) == 1 && length == 16;
}

} // namespace kelvoy
