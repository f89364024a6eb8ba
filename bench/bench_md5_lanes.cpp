// Speed of the multi-buffer MD5 (md5/md5_lanes.h) in memory, against one
// OpenSSL EVP stream. Run by hand; see README.md, "Benchmark".
//
// Eight buffers of pseudo-random bytes (--size=MiB each, default 256) are
// hashed in rounds (--rounds=N, default 3), each stream fed in pieces of
// --piece=KiB (default 1024) as a file reader would:
//   openssl       one stream through EVP
//   scalar lane   one stream through the scalar lane code
//   scalar group  eight streams through a group forced to the scalar kernel
//   avx2 group    eight streams through a group with the AVX2 kernel, then
//                 four and two, the other lanes idle
//   avx512 group  the same with the AVX-512VL kernel
// Each run prints its speed (bytes of all its streams over wall time, in
// GB/s of 10^9 bytes) and CPU seconds per GB; the end, the medians. Every
// digest is checked against OpenSSL's; a mismatch fails the program.
#include <sys/resource.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "md5_lanes.h"

namespace {

constexpr int kLanes = kelvoy::Md5LaneGroup::kLanes;

const char kUsage[] = "usage: bench_md5_lanes [--size=MiB] [--rounds=N] [--piece=KiB]\n";

struct Options {
    long sizeMiB = 256;
    long rounds = 3;
    long pieceKiB = 1024;
};

bool ParseNumber(const char *arg, const char *name, long limit, long *value)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0)
        return false;
    char *end = nullptr;
    const long parsed = std::strtol(arg + length, &end, 10);
    if (arg[length] == '\0' || *end != '\0' || parsed <= 0 || parsed > limit)
        return false;
    *value = parsed;
    return true;
}

using Digest = std::string;

Digest Hex(const unsigned char *digest)
{
    static const char kDigits[] = "0123456789abcdef";
    Digest out;
    for (int i = 0; i < 16; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 15];
    }
    return out;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    const char *name;
    int streams;
    // Hashes the first `streams` buffers, their digests into the vector.
    std::function<std::vector<Digest>(int streams)> hash;
    std::vector<double> speeds;
    std::vector<double> cpuPerGb;
};

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (!ParseNumber(argv[i], "--size=", 4096, &options.sizeMiB) &&
            !ParseNumber(argv[i], "--rounds=", 1000, &options.rounds) &&
            !ParseNumber(argv[i], "--piece=", 1024 * 1024, &options.pieceKiB)) {
            std::fprintf(stderr, "bench_md5_lanes: bad argument %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    const std::size_t size = std::size_t(options.sizeMiB) << 20;
    const std::size_t piece = std::size_t(options.pieceKiB) << 10;

    std::printf("AVX2: %s, AVX-512VL: %s (a group without its kernel uses the next below); %d buffers of %ld MiB, "
                "pieces of %ld KiB, %ld rounds\n",
                kelvoy::HasAvx2Md5() ? "yes" : "no", kelvoy::HasAvx512Md5() ? "yes" : "no", kLanes, options.sizeMiB,
                options.pieceKiB, options.rounds);

    std::vector<std::vector<unsigned char>> buffers(kLanes, std::vector<unsigned char>(size));
    std::uint64_t seed = 0x9e3779b97f4a7c15u;
    for (std::vector<unsigned char> &buffer : buffers) {
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            seed += 0x9e3779b97f4a7c15u;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
            z ^= z >> 31;
            std::memcpy(buffer.data() + at, &z, 8);
        }
    }

    const auto openssl = [&](int streams) {
        std::vector<Digest> digests;
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        for (int s = 0; s < streams; ++s) {
            EVP_DigestInit_ex(context, EVP_md5(), nullptr);
            for (std::size_t at = 0; at < size; at += piece)
                EVP_DigestUpdate(context, buffers[s].data() + at, std::min(piece, size - at));
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(context, digest, &length);
            digests.push_back(Hex(digest));
        }
        EVP_MD_CTX_free(context);
        return digests;
    };
    const auto scalarLane = [&](int streams) {
        std::vector<Digest> digests;
        for (int s = 0; s < streams; ++s) {
            kelvoy::Md5LaneState state = kelvoy::Md5LaneStart();
            for (std::size_t at = 0; at < size; at += piece)
                kelvoy::Md5LaneAdd(state, buffers[s].data() + at, std::min(piece, size - at));
            unsigned char digest[16];
            kelvoy::Md5LaneDigest(state, digest);
            digests.push_back(Hex(digest));
        }
        return digests;
    };
    const auto group = [&](kelvoy::Md5Kernel kernel) {
        return [&, kernel](int streams) {
            kelvoy::Md5LaneGroup lanes(kernel);
            for (std::size_t at = 0; at < size; at += piece) {
                kelvoy::Md5Span in[kLanes];
                for (int s = 0; s < streams; ++s)
                    in[s] = {buffers[s].data() + at, std::min(piece, size - at)};
                lanes.Update(in);
            }
            std::vector<Digest> digests;
            for (int s = 0; s < streams; ++s) {
                unsigned char digest[16];
                lanes.Finish(s, digest);
                digests.push_back(Hex(digest));
            }
            return digests;
        };
    };

    const std::vector<Digest> expected = openssl(kLanes);
    std::vector<Run> runs{
        {"openssl", 1, openssl, {}, {}},
        {"scalar lane", 1, scalarLane, {}, {}},
        {"scalar group", 8, group(kelvoy::Md5Kernel::Scalar), {}, {}},
        {"avx2 group", 8, group(kelvoy::Md5Kernel::Avx2), {}, {}},
        {"avx2 group", 4, group(kelvoy::Md5Kernel::Avx2), {}, {}},
        {"avx2 group", 2, group(kelvoy::Md5Kernel::Avx2), {}, {}},
        {"avx512 group", 8, group(kelvoy::Md5Kernel::Avx512), {}, {}},
        {"avx512 group", 4, group(kelvoy::Md5Kernel::Avx512), {}, {}},
        {"avx512 group", 2, group(kelvoy::Md5Kernel::Avx512), {}, {}},
    };
    bool allMatch = true;
    for (long round = 1; round <= options.rounds; ++round) {
        std::printf("round %ld\n", round);
        for (Run &run : runs) {
            const double cpuStart = CpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            const std::vector<Digest> digests = run.hash(run.streams);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = CpuSeconds() - cpuStart;
            const double gb = double(size) * run.streams / 1e9;
            const bool match = std::equal(digests.begin(), digests.end(), expected.begin());
            allMatch = allMatch && match;
            run.speeds.push_back(gb / wall);
            run.cpuPerGb.push_back(cpu / gb);
            std::printf("  %-13s %d stream%s  %6.3f GB/s  %6.3f s  CPU %6.3f s/GB%s\n", run.name, run.streams,
                        run.streams == 1 ? " " : "s", gb / wall, wall, cpu / gb, match ? "" : "  DIGEST MISMATCH");
            std::fflush(stdout);
        }
    }
    std::printf("medians\n");
    for (const Run &run : runs)
        std::printf("  %-13s %d stream%s  %6.3f GB/s  CPU %6.3f s/GB  (%.2fx openssl)\n", run.name, run.streams,
                    run.streams == 1 ? " " : "s", bench::Median(run.speeds), bench::Median(run.cpuPerGb),
                    bench::Median(run.speeds) / bench::Median(runs[0].speeds));
    return allMatch ? 0 : 1;
}
