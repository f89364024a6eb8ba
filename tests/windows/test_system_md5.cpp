// The system MD5 on Windows (CNG through bcrypt), under Wine: the digests of
// RFC 1321's test suite and of patterned inputs around the 8 KiB chunk and
// past 1 MiB, fed whole and in uneven pieces.

#include "system_md5.h"
#include "wintest_doctest.h"

#include <cstdio>
#include <string>

namespace {

struct Vector {
    const char *name;
    std::string input;
    const char *md5;
};

// The byte at i is (i * 31 + 7) mod 256: 7, 38, 69 and so on, with 255 at i = 8 wrapping to 30 at
// i = 9. As 31 is odd, each run of 256 bytes holds every value once.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
    return bytes;
}

// Bytes are taken unsigned, so 0xd4 prints as "d4" with no sign extension; two[3] has room for
// both digits and the terminator.
std::string Hex(const unsigned char (&digest)[16])
{
    std::string out;
    char two[3];
    for (const unsigned char byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        out += two;
    }
    return out;
}

// A failure comes back as words that can equal no 32-digit digest, so the caller's comparison
// fails and shows the step. piece must not be 0, or the loop would never advance. Empty input
// skips Add and goes straight to Finish.
std::string Digest(const std::string &input, size_t piece)
{
    kelvoy::SystemMd5 md5;
    if (!md5.IsValid())
        return "invalid";
    for (size_t at = 0; at < input.size(); at += piece)
        if (!md5.Add(input.data() + at, std::min(piece, input.size() - at)))
            return "add failed";
    unsigned char out[16];
    return md5.Finish(out) ? Hex(out) : "finish failed";
}

} // namespace

TEST_CASE("digests")
{
    // Static, since doctest runs the body again for each subcase and the large inputs need
    // building only once.
    static const Vector vectors[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"8191 bytes", Pattern(8191), "ecc3deefaf9d56033fc4e1cd0475b7ea"},
        {"8192 bytes", Pattern(8192), "4448bc4b5b98051a0a8f767b1d69ebcb"},
        {"8193 bytes", Pattern(8193), "c5c2db3093676e9b9f2e31a310ea1798"},
        {"1 MiB + 1 bytes", Pattern(1048577), "b68260e9a33f6d74165da80734481246"},
        {"a million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Vector &vector : vectors) {
        // doctest tells subcases on one line apart by name, so each vector's name must be unique.
        SUBCASE(vector.name)
        {
            // The + 1 keeps the piece above 0 for the empty input.
            CHECK_MESSAGE(Digest(vector.input, vector.input.size() + 1) == std::string(vector.md5), "whole");
            CHECK_MESSAGE(Digest(vector.input, 8192) == std::string(vector.md5), "in 8 KiB pieces");
            // 1000 is no multiple of MD5's 64-byte block, so pieces end inside blocks: 8192 bytes
            // go in as eight of 1000 and one of 192.
            CHECK_MESSAGE(Digest(vector.input, 1000) == std::string(vector.md5), "in 1000-byte pieces");
        }
    }
}
