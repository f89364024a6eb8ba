// The digest of a part's read, and its confirmation.
#include "part_digest.h"

#include <algorithm>

namespace kelvoy {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // No digit has a negative value, so -1 marks any other character.
    return -1;
}

} // namespace

std::optional<Md5Bytes> Md5FromHex(const std::string &hex)
{
    Md5Bytes bytes{};
    // Checked before the loop, which then can index both digits of every byte without running past
    // the text.
    if (hex.size() != 2 * bytes.size())
        return std::nullopt;
    for (size_t k = 0; k < bytes.size(); ++k) {
        const int high = HexValue(hex[2 * k]);
        const int low = HexValue(hex[2 * k + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
        bytes[k] = static_cast<unsigned char>(high << 4 | low);
    }
    return bytes;
}

PartDigest Digested(const PartRead &read, ReadEnd end, Md5Digest &md5)
{
    PartDigest result;
    result.end = end;
    result.error = read.Error();
    unsigned char digest[16];
    // Finish runs only for a complete read, so a part cut short never gets a digest. If Finish
    // itself fails, the result stays Complete with no digest, and callers must test for both.
    if (end == ReadEnd::Complete && md5.Finish(digest)) {
        result.digest.emplace();
        std::copy(digest, digest + 16, result.digest->begin());
    }
    return result;
}

PartDigest Confirm(ReadOnlyFile &file, std::int64_t size, const ReadOnInto &readOn)
{
    // The new PartRead counts from 0, so the file must stand at its first byte; otherwise the part
    // would seem shorter than it is.
    if (!file.Rewind()) {
        PartDigest failed;
        failed.end = ReadEnd::Failed;
        failed.error = file.Error();
        return failed;
    }
    PartRead read(file, size);
    Md5Digest md5;
    const ReadEnd end = readOn(read, md5);
    return Digested(read, end, md5);
}

} // namespace kelvoy
