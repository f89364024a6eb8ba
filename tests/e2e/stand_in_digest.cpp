// Preloaded into the tool under test (LD_PRELOAD). The catalogue holds the
// digests of the real parts, whose bytes no test has: a digest that the
// system's MD5 (OpenSSL's EVP_DigestFinal_ex) finishes as
// KELVOY_E2E_STAND_IN_MD5 is given out as KELVOY_E2E_STAND_IN_FOR instead
// (both 32 hex digits, either case), so that a file of the stand-in's bytes
// is the intact part to the tool. Every other digest passes through. Linux
// only.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {

// The 16 bytes of 32 hex digits; false for anything else.
bool DigestOf(const char *hex, unsigned char (&out)[16])
{
    if (!hex || std::strlen(hex) != 32)
        return false;
    for (int i = 0; i < 32; ++i) {
        const int c = std::tolower(static_cast<unsigned char>(hex[i]));
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0)
            return false;
        out[i / 2] = static_cast<unsigned char>(i % 2 == 0 ? value << 4 : out[i / 2] | value);
    }
    return true;
}

} // namespace

extern "C" int EVP_DigestFinal_ex(void *context, unsigned char *digest, unsigned int *size)
{
    using Final = int (*)(void *, unsigned char *, unsigned int *);
    static const Final real = reinterpret_cast<Final>(::dlsym(RTLD_NEXT, "EVP_DigestFinal_ex"));
    const int result = real(context, digest, size);
    unsigned char standIn[16];
    unsigned char standsFor[16];
    if (result == 1 && size && *size == 16 && DigestOf(std::getenv("KELVOY_E2E_STAND_IN_MD5"), standIn) &&
        DigestOf(std::getenv("KELVOY_E2E_STAND_IN_FOR"), standsFor) && std::memcmp(digest, standIn, 16) == 0)
        std::memcpy(digest, standsFor, 16);
    return result;
}
