#include "md5_lanes.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELVOY_MD5_X86 1
#endif

namespace kelvoy {

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr int Shift(int step)
{
    return kShift[step / 16][step % 4];
}

constexpr int MessageWord(int step)
{
    return step < 16 ? step : step < 32 ? (5 * step + 1) % 16 : step < 48 ? (3 * step + 5) % 16 : (7 * step) % 16;
}

// Idle lanes of a vector run hash this; their results are dropped.
const unsigned char kIdleBlock[64] = {};

constexpr int kLanes = Md5LaneGroup::kLanes;

// Below this many lanes with blocks left, hashing them one by one with the
// scalar code is faster than a vector run with the rest of the lanes idle
// (measured with bench_md5_lanes: the AVX2 kernel does about 3.2 times the
// scalar code's bytes per CPU second over 8 lanes, the AVX-512VL one 4.5).
constexpr int kMinAvx2Lanes = 3;
constexpr int kMinAvx512Lanes = 2;

std::uint32_t LoadLe32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void StoreLe32(std::uint32_t value, unsigned char *p)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

template <int Step>
inline void ScalarStep(std::uint32_t &a, std::uint32_t b, std::uint32_t c, std::uint32_t d, const std::uint32_t *m)
{
    std::uint32_t f;
    if constexpr (Step < 16)
        f = d ^ (b & (c ^ d));
    else if constexpr (Step < 32)
        f = c ^ (d & (b ^ c));
    else if constexpr (Step < 48)
        f = b ^ c ^ d;
    else
        f = c ^ (b | ~d);
    const std::uint32_t sum = a + f + kSine[Step] + m[MessageWord(Step)];
    a = b + ((sum << Shift(Step)) | (sum >> (32 - Shift(Step))));
}

template <int... Quad>
inline void ScalarSteps(std::integer_sequence<int, Quad...>, std::uint32_t &a, std::uint32_t &b, std::uint32_t &c,
                        std::uint32_t &d, const std::uint32_t *m)
{
    ((ScalarStep<4 * Quad>(a, b, c, d, m), ScalarStep<4 * Quad + 1>(d, a, b, c, m),
      ScalarStep<4 * Quad + 2>(c, d, a, b, m), ScalarStep<4 * Quad + 3>(b, c, d, a, m)),
     ...);
}

// The scalar block function: count whole 64-byte blocks into the chaining
// words of a state.
void Md5ScalarBlocks(std::uint32_t (&words)[4], const unsigned char *blocks, std::size_t count)
{
    std::uint32_t a = words[0], b = words[1], c = words[2], d = words[3];
    for (std::size_t n = 0; n < count; ++n, blocks += 64) {
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = LoadLe32(blocks + 4 * i);
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        ScalarSteps(std::make_integer_sequence<int, 16>(), a, b, c, d, m);
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    words[0] = a;
    words[1] = b;
    words[2] = c;
    words[3] = d;
}

#ifdef KELVOY_MD5_X86

// Each sine constant in all 8 elements of a vector, for additions straight
// from memory.
struct SineRows {
    std::uint32_t rows[64][kLanes];
};

constexpr SineRows MakeSineRows()
{
    SineRows table{};
    for (int step = 0; step < 64; ++step)
        for (int lane = 0; lane < kLanes; ++lane)
            table.rows[step][lane] = kSine[step];
    return table;
}

alignas(32) constexpr SineRows kSineRows = MakeSineRows();

// The vector kernels: one body, compiled once per instruction set.
namespace avx2 {
#include "md5_lanes_kernel.inc"
} // namespace avx2

#define KELVOY_MD5_AVX512VL 1
namespace avx512 {
#include "md5_lanes_kernel.inc"
} // namespace avx512
#undef KELVOY_MD5_AVX512VL

#endif // KELVOY_MD5_X86

// GCC's checks count a feature only when the system also saves its
// registers (XCR0).
bool DetectAvx2()
{
#ifdef KELVOY_MD5_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool DetectAvx512()
{
#ifdef KELVOY_MD5_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

} // namespace

bool HasAvx2Md5()
{
    static const bool has = DetectAvx2();
    return has;
}

bool HasAvx512Md5()
{
    static const bool has = DetectAvx512();
    return has;
}

Md5Kernel BestMd5Kernel()
{
    return HasAvx512Md5() ? Md5Kernel::Avx512 : HasAvx2Md5() ? Md5Kernel::Avx2 : Md5Kernel::Scalar;
}

const char *Md5KernelName(Md5Kernel kernel)
{
    switch (kernel) {
    case Md5Kernel::Avx512:
        return "avx512";
    case Md5Kernel::Avx2:
        return "avx2";
    case Md5Kernel::Scalar:
        break;
    }
    return "scalar";
}

Md5LaneState Md5LaneStart()
{
    Md5LaneState state{};
    state.words[0] = 0x67452301;
    state.words[1] = 0xefcdab89;
    state.words[2] = 0x98badcfe;
    state.words[3] = 0x10325476;
    return state;
}

void Md5LaneAdd(Md5LaneState &state, const unsigned char *data, std::size_t size)
{
    if (!size)
        return;
    const std::size_t fill = state.count % 64;
    state.count += size;
    if (fill) {
        const std::size_t take = std::min(64 - fill, size);
        std::memcpy(state.tail + fill, data, take);
        data += take;
        size -= take;
        if (fill + take < 64)
            return;
        Md5ScalarBlocks(state.words, state.tail, 1);
    }
    Md5ScalarBlocks(state.words, data, size / 64);
    std::memcpy(state.tail, data + size / 64 * 64, size % 64);
}

void Md5LaneDigest(const Md5LaneState &state, unsigned char (&digest)[16])
{
    std::uint32_t words[4] = {state.words[0], state.words[1], state.words[2], state.words[3]};
    unsigned char last[128] = {};
    const std::size_t fill = state.count % 64;
    std::memcpy(last, state.tail, fill);
    last[fill] = 0x80;
    const std::size_t blocks = fill < 56 ? 1 : 2;
    const std::uint64_t bits = state.count * 8;
    for (int i = 0; i < 8; ++i)
        last[blocks * 64 - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    Md5ScalarBlocks(words, last, blocks);
    for (int w = 0; w < 4; ++w)
        StoreLe32(words[w], digest + 4 * w);
}

namespace {

Md5Kernel Available(Md5Kernel kernel)
{
    if (kernel == Md5Kernel::Avx512 && !HasAvx512Md5())
        kernel = Md5Kernel::Avx2;
    if (kernel == Md5Kernel::Avx2 && !HasAvx2Md5())
        kernel = Md5Kernel::Scalar;
    return kernel;
}

#ifdef KELVOY_MD5_X86
// One group's vector kernel, and the fewest busy lanes worth a vector run.
struct VectorRun {
    void (*blocks)(std::uint32_t *const (&)[kLanes], const unsigned char *const (&)[kLanes],
                   const std::size_t (&)[kLanes], std::size_t);
    int minLanes;
};

// Where each lane of one Update stands: a block completed in its tail (hashed
// first), then whole blocks of its input from at[i], then the new tail.
struct LaneFeed {
    bool tailBlock[kLanes];
    const unsigned char *at[kLanes];
    std::size_t blocks[kLanes];
    int tailBlocks = 0;

    bool VectorWorth(int minLanes) const
    {
        int busy = 0;
        for (int i = 0; i < kLanes; ++i)
            busy += tailBlock[i] || blocks[i];
        return busy >= minLanes;
    }
};

// Counts the input in and tops up each lane's tail from it.
LaneFeed StartFeed(Md5LaneState (&lanes)[kLanes], const Md5Span (&in)[kLanes])
{
    LaneFeed feed;
    for (int i = 0; i < kLanes; ++i) {
        Md5LaneState &lane = lanes[i];
        const unsigned char *data = in[i].data;
        std::size_t size = in[i].size;
        const std::size_t fill = lane.count % 64;
        lane.count += size;
        feed.tailBlock[i] = false;
        if (fill && size) {
            const std::size_t take = std::min(64 - fill, size);
            std::memcpy(lane.tail + fill, data, take);
            data += take;
            size -= take;
            feed.tailBlock[i] = fill + take == 64;
            feed.tailBlocks += feed.tailBlock[i];
        }
        feed.at[i] = data;
        feed.blocks[i] = size / 64;
    }
    return feed;
}

// The blocks completed in the tails, with the other lanes' first blocks in
// the same vector run when enough lanes are busy, else one by one.
void HashTailBlocks(const VectorRun &run, LaneFeed &feed, Md5LaneState (&lanes)[kLanes])
{
    if (feed.tailBlocks && feed.VectorWorth(run.minLanes)) {
        std::uint32_t idleWords[4] = {};
        std::uint32_t *words[kLanes];
        const unsigned char *from[kLanes];
        std::size_t stride[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            words[i] = lanes[i].words;
            stride[i] = 0;
            if (feed.tailBlock[i]) {
                from[i] = lanes[i].tail;
            } else if (feed.blocks[i]) {
                from[i] = feed.at[i];
                feed.at[i] += 64;
                --feed.blocks[i];
            } else {
                from[i] = kIdleBlock;
                words[i] = idleWords;
            }
            feed.tailBlock[i] = false;
        }
        run.blocks(words, from, stride, 1);
    }
    for (int i = 0; i < kLanes; ++i) {
        if (feed.tailBlock[i])
            Md5ScalarBlocks(lanes[i].words, lanes[i].tail, 1);
        feed.tailBlock[i] = false;
    }
}

// Vector runs over the whole blocks while enough lanes have some left.
void HashWholeBlocks(const VectorRun &run, LaneFeed &feed, Md5LaneState (&lanes)[kLanes])
{
    std::uint32_t idleWords[4] = {};
    std::uint32_t *words[kLanes];
    const unsigned char *from[kLanes];
    std::size_t stride[kLanes];
    while (feed.VectorWorth(run.minLanes)) {
        std::size_t count = 0;
        for (int i = 0; i < kLanes; ++i) {
            if (feed.blocks[i] && (!count || feed.blocks[i] < count))
                count = feed.blocks[i];
        }
        for (int i = 0; i < kLanes; ++i) {
            if (feed.blocks[i]) {
                words[i] = lanes[i].words;
                from[i] = feed.at[i];
                stride[i] = 64;
                feed.at[i] += count * 64;
                feed.blocks[i] -= count;
            } else {
                words[i] = idleWords;
                from[i] = kIdleBlock;
                stride[i] = 0;
            }
        }
        run.blocks(words, from, stride, count);
    }
}

// The blocks left to the scalar code, and each lane's new tail.
void FinishFeed(const LaneFeed &feed, Md5LaneState (&lanes)[kLanes], const Md5Span (&in)[kLanes])
{
    for (int i = 0; i < kLanes; ++i) {
        Md5ScalarBlocks(lanes[i].words, feed.at[i], feed.blocks[i]);
        const unsigned char *rest = feed.at[i] + feed.blocks[i] * 64;
        const unsigned char *end = in[i].data + in[i].size;
        if (rest != end)
            std::memcpy(lanes[i].tail, rest, std::size_t(end - rest));
    }
}
#endif

} // namespace

Md5LaneGroup::Md5LaneGroup(Md5Kernel kernel) : kernel_(Available(kernel))
{
    for (Md5LaneState &lane : lanes_)
        lane = Md5LaneStart();
}

void Md5LaneGroup::Finish(int lane, unsigned char (&digest)[16])
{
    assert(lane >= 0 && lane < kLanes);
    Md5LaneDigest(lanes_[lane], digest);
    lanes_[lane] = Md5LaneStart();
}

void Md5LaneGroup::Update(const Md5Span (&in)[kLanes])
{
    if (kernel_ == Md5Kernel::Scalar) {
        for (int i = 0; i < kLanes; ++i)
            Md5LaneAdd(lanes_[i], in[i].data, in[i].size);
        return;
    }
#ifdef KELVOY_MD5_X86
    const VectorRun run{kernel_ == Md5Kernel::Avx512 ? avx512::Blocks : avx2::Blocks,
                        kernel_ == Md5Kernel::Avx512 ? kMinAvx512Lanes : kMinAvx2Lanes};
    LaneFeed feed = StartFeed(lanes_, in);
    HashTailBlocks(run, feed, lanes_);
    HashWholeBlocks(run, feed, lanes_);
    FinishFeed(feed, lanes_, in);
#endif
}

} // namespace kelvoy
