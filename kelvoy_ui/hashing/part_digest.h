#pragma once

// What hashing an archive part gives: how its read ended and its MD5, for a
// part checked on its own as for one hashed with the others of its edition,
// and the second read that confirms a digest from the lanes. Any thread; a
// file has one reader at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "md5_digest.h"
#include "part_read.h"
#include "read_only_file.h"

namespace kelvoy {

// The 16 bytes of an MD5 digest.
using Md5Bytes = std::array<unsigned char, 16>;

// The digest written as exactly 32 hexadecimal digits, in either case; none
// for any other text.
std::optional<Md5Bytes> Md5FromHex(const std::string &hex);

// One read of a part to its end.
struct PartDigest {
    ReadEnd end = ReadEnd::Pending;
    // Its MD5 when Complete and the MD5 could be computed.
    std::optional<Md5Bytes> digest;
    std::string error; // Failed: why
};

// How `read` ended as `end`, with md5 finished when Complete.
PartDigest Digested(const PartRead &read, ReadEnd end, Md5Digest &md5);

// Reads a part on from where `read` is into md5, as its caller's thread
// reads: how the read ended.
using ReadOnInto = std::function<ReadEnd(PartRead &read, Md5Digest &md5)>;

// Hashes the part open in `file`, `size` bytes expected, again from its first
// byte with the system's MD5, read on by readOn: the second read of a part
// whose digest from the lanes was not the expected one. A rewind that fails
// ends it as Failed with the file's error. The thread that reads the file.
PartDigest Confirm(ReadOnlyFile &file, std::int64_t size, const ReadOnInto &readOn);

// How the hashing of an opened part ended.
struct HashedPart {
    PartDigest first;
    // first came from the lanes (else from the system's MD5).
    bool lanes = false;
    // A digest from the lanes that differed from the expected one, confirmed
    // on the hashing thread.
    std::optional<PartDigest> confirmation;
};

} // namespace kelvoy
