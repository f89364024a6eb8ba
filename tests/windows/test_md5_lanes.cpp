// The multi-buffer MD5 built for Windows, under Wine: each lane's digest
// against the system's (CNG), on random data around every padding edge and
// past 1 MiB, with each kernel; and the mingw-w64 build's run-time checks of
// AVX2 and AVX-512 against the CPU's own answers.

#include "md5_lanes.h"
#include "system_md5.h"
#include "wintest_doctest.h"

#include <cpuid.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLanes = kelvoy::Md5LaneGroup::kLanes;
constexpr int kMiB = 1024 * 1024;
const int kLengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 8191, 8192, kMiB - 1, kMiB, kMiB + 1};

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return bytes;
}

std::string Hex(const unsigned char (&digest)[16])
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : digest) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

std::string SystemDigest(const std::string &bytes)
{
    kelvoy::SystemMd5 md5;
    unsigned char digest[16];
    if (!md5.IsValid() || !md5.Add(bytes.data(), bytes.size()) || !md5.Finish(digest))
        return "system MD5 failed";
    return Hex(digest);
}

kelvoy::Md5Span Span(const std::string &bytes, std::size_t from, std::size_t size)
{
    return {reinterpret_cast<const unsigned char *>(bytes.data()) + from, size};
}

// A group of the kernel asked for, where the CPU has it.
kelvoy::Md5LaneGroup Group(kelvoy::Md5Kernel kernel)
{
    kelvoy::Md5LaneGroup group(kernel);
    if ((kernel == kelvoy::Md5Kernel::Avx2 && !kelvoy::HasAvx2Md5()) ||
        (kernel == kelvoy::Md5Kernel::Avx512 && !kelvoy::HasAvx512Md5()))
        MESSAGE("the CPU lacks the kernel asked for: the next below ran");
    else
        CHECK(group.Kernel() == kernel);
    return group;
}

// Eight streams and CNG's digest of each.
struct LaneStreams {
    std::string bytes[kLanes];
    std::string digests[kLanes];
};

LaneStreams MakeStreams(const std::size_t (&lengths)[kLanes], unsigned seed)
{
    LaneStreams streams;
    for (int i = 0; i < kLanes; ++i) {
        streams.bytes[i] = RandomBytes(lengths[i], seed + unsigned(i));
        streams.digests[i] = SystemDigest(streams.bytes[i]);
    }
    return streams;
}

// The streams every kernel is given, made and hashed by CNG once for all of
// them: eight of each length of the table, and eight of eight lengths of the
// table for the uneven pieces.
struct Streams {
    std::vector<LaneStreams> ofLength;
    LaneStreams uneven;

    static const Streams &Get()
    {
        static const Streams streams;
        return streams;
    }

private:
    Streams()
    {
        for (const int length : kLengths) {
            std::size_t lengths[kLanes];
            std::fill(std::begin(lengths), std::end(lengths), std::size_t(length));
            ofLength.push_back(MakeStreams(lengths, unsigned(length * kLanes)));
        }
        std::size_t lengths[kLanes];
        for (int i = 0; i < kLanes; ++i)
            lengths[i] = std::size_t(kLengths[(i * 5 + 3) % 14]);
        uneven = MakeStreams(lengths, 7000);
    }
};

void CheckDigests(kelvoy::Md5LaneGroup &group, const LaneStreams &streams)
{
    for (int i = 0; i < kLanes; ++i) {
        CAPTURE(i);
        unsigned char digest[16];
        group.Finish(i, digest);
        CHECK(Hex(digest) == streams.digests[i]);
    }
}

// Eight streams of each length of the table, given whole in one call.
void CheckLengths(kelvoy::Md5Kernel kernel)
{
    for (const LaneStreams &streams : Streams::Get().ofLength) {
        CAPTURE(streams.bytes[0].size());
        kelvoy::Md5LaneGroup group = Group(kernel);
        kelvoy::Md5Span in[kLanes];
        for (int i = 0; i < kLanes; ++i)
            in[i] = Span(streams.bytes[i], 0, streams.bytes[i].size());
        group.Update(in);
        CheckDigests(group, streams);
    }
}

// Eight streams of eight lengths of the table, each fed in uneven pieces of
// its own, ending at different calls.
void CheckUnevenPieces(kelvoy::Md5Kernel kernel)
{
    const std::size_t pieces[] = {1, 63, 64, 65, 4097, 100003, 8191, 262144};
    const LaneStreams &streams = Streams::Get().uneven;
    kelvoy::Md5LaneGroup group = Group(kernel);
    std::size_t at[kLanes] = {};
    for (std::size_t call = 0;; ++call) {
        kelvoy::Md5Span in[kLanes];
        bool left = false;
        for (int i = 0; i < kLanes; ++i) {
            const std::size_t size = std::min(pieces[(call + std::size_t(i)) % 8], streams.bytes[i].size() - at[i]);
            in[i] = Span(streams.bytes[i], at[i], size);
            at[i] += size;
            left = left || at[i] < streams.bytes[i].size();
        }
        group.Update(in);
        if (!left)
            break;
    }
    CheckDigests(group, streams);
}

// The vector registers' state the system saves (XCR0); none without OSXSAVE.
unsigned SavedState()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE))
        return 0;
    unsigned xcr0 = 0, xcr0High = 0;
    asm volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    return xcr0;
}

// The features of CPUID leaf 7 (EBX).
unsigned Leaf7Features()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) ? ebx : 0;
}

// AVX2 as the CPU reports it, usable when the system saves the YMM registers
// (XCR0 bits 1 and 2); AVX-512F and VL besides, when it also saves the mask
// and ZMM registers (bits 5 to 7).
bool CpuRunsAvx2()
{
    return (SavedState() & 0x06) == 0x06 && (Leaf7Features() & bit_AVX2);
}

bool CpuRunsAvx512()
{
    const unsigned features = bit_AVX2 | bit_AVX512F | bit_AVX512VL;
    return (SavedState() & 0xe6) == 0xe6 && (Leaf7Features() & features) == features;
}

} // namespace

// Each kernel, where the CPU runs it (else the next below, which says so).
const struct {
    kelvoy::Md5Kernel kernel;
    const char *name;
} kKernels[] = {
    {kelvoy::Md5Kernel::Avx512, "avx512"},
    {kelvoy::Md5Kernel::Avx2, "avx2"},
    {kelvoy::Md5Kernel::Scalar, "scalar"},
};

// The length table through each kernel gives CNG's digests.
TEST_CASE("lengths")
{
    for (const auto &kernel : kKernels) {
        CAPTURE(kernel.name);
        CheckLengths(kernel.kernel);
    }
}

// Uneven pieces ending at different calls, through each kernel: CNG's digests.
TEST_CASE("uneven_pieces")
{
    for (const auto &kernel : kKernels) {
        CAPTURE(kernel.name);
        CheckUnevenPieces(kernel.kernel);
    }
}

// The run-time checks agree with CPUID and XCR0 read directly.
TEST_CASE("cpu_detection")
{
    CHECK(kelvoy::HasAvx2Md5() == CpuRunsAvx2());
    CHECK(kelvoy::HasAvx512Md5() == CpuRunsAvx512());
    MESSAGE("AVX2: " << CpuRunsAvx2() << ", AVX-512F and VL: " << CpuRunsAvx512());
}
