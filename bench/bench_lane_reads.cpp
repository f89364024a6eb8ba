// Where the time of parts hashed together goes: the same files, page-cached,
// hashed in the lanes the way the tool's together loop does it (a thread per
// core, the files dealt out to them in turn, each thread's files in the lanes
// of one Md5LaneGroup of the CPU's best kernel), with the bytes brought to
// the lanes in different ways. Linux; run by hand, never by CTest; the files
// must not change while it runs.
//
//   bench_lane_reads [--rounds=N] [--way=WAY]... FILE...
//
// Ways (default: all of them but read:1024):
//   read:KIB        read() into a block of KIB per lane, the blocks of a
//                   round side by side in one buffer (the tool reads 256)
//   read-huge:KIB   the same, the buffer on transparent huge pages
//   map             each file mapped in windows of 64 MiB (MAP_POPULATE) and
//                   hashed from the mapping in steps of 256 KiB: no copy
//   map-prefetch    the same, each step's cache lines prefetched first
//   copy            read() in blocks of 128 KiB with no hashing: what the
//                   copy out of the page cache alone costs, as for cat
// Each round runs every way once, in an order that rotates, each after every
// file was read into the page cache again. A way's user and kernel time are
// the process's own (getrusage) over the run. The end prints the medians and
// the kernel's nanoseconds per byte; every way's digests must equal the first
// hashing way's, or the program fails.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "md5_lanes.h"

using namespace kelvoy;

namespace {

constexpr int kLanes = Md5LaneGroup::kLanes;
constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMapWindow = std::int64_t(64) << 20;
constexpr std::int64_t kMapStep = 256 * kKiB;
constexpr std::int64_t kCopyBlock = 128 * kKiB;
constexpr std::int64_t kHugePage = std::int64_t(2) << 20;

const char kUsage[] = "usage: bench_lane_reads [--rounds=N] [--way=read:KIB|read-huge:KIB|map|map-prefetch|copy]... "
                      "FILE...\n";

enum class Kind { Read, ReadHuge, Map, MapPrefetch, Copy };

struct Way {
    Kind kind;
    std::int64_t block; // per lane, for the reads
    std::string name;
};

bool ParseWay(const std::string &text, Way &way)
{
    const auto sized = [&](const char *prefix, Kind kind) {
        const size_t length = std::strlen(prefix);
        if (text.compare(0, length, prefix) != 0)
            return false;
        char *end = nullptr;
        const long kib = std::strtol(text.c_str() + length, &end, 10);
        if (*end != '\0' || kib < 4 || kib > 16384)
            return false;
        way = {kind, kib * kKiB, text};
        return true;
    };
    if (text == "map" || text == "map-prefetch" || text == "copy") {
        const Kind kind = text == "map" ? Kind::Map : text == "map-prefetch" ? Kind::MapPrefetch : Kind::Copy;
        way = {kind, kind == Kind::Copy ? kCopyBlock : 0, text};
        return true;
    }
    return sized("read:", Kind::Read) || sized("read-huge:", Kind::ReadHuge);
}

std::vector<Way> DefaultWays()
{
    std::vector<Way> ways;
    for (const char *name : {"read:256", "read:64", "read:32", "read-huge:256", "map", "map-prefetch", "copy"}) {
        Way way;
        ParseWay(name, way);
        ways.push_back(way);
    }
    return ways;
}

struct File {
    std::string path;
    std::int64_t size = 0;
};

using Digest = std::array<unsigned char, 16>;

[[noreturn]] void Fail(const std::string &what)
{
    std::fprintf(stderr, "bench_lane_reads: %s\n", what.c_str());
    std::exit(1);
}

// A buffer of bytes, on transparent huge pages when asked.
class Buffer {
public:
    Buffer(std::int64_t size, bool huge)
    {
        const std::int64_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        if (rounded == 0)
            return;
        data_ = static_cast<char *>(std::aligned_alloc(kHugePage, static_cast<size_t>(rounded)));
        if (!data_)
            Fail("out of memory");
        if (huge && madvise(data_, static_cast<size_t>(rounded), MADV_HUGEPAGE) != 0)
            Fail("madvise(MADV_HUGEPAGE) failed");
        std::memset(data_, 0, static_cast<size_t>(rounded));
    }
    ~Buffer() { std::free(data_); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    char *Data() const { return data_; }

private:
    char *data_ = nullptr;
};

// One file brought to a lane: by read() or through a window of a mapping.
class Source {
public:
    Source(const File &file, const Way &way) : file_(file), way_(way)
    {
        fd_ = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            Fail("cannot open " + file.path);
    }
    ~Source()
    {
        Unmap();
        close(fd_);
    }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // The next bytes of the file, up to the way's step, read into block when
    // the way reads; an empty span at the end.
    Md5Span Next(char *block)
    {
        if (way_.kind == Kind::Read || way_.kind == Kind::ReadHuge || way_.kind == Kind::Copy) {
            const ssize_t got = read(fd_, block, static_cast<size_t>(way_.block));
            if (got < 0)
                Fail("cannot read " + file_.path);
            return {reinterpret_cast<const unsigned char *>(block), static_cast<size_t>(got)};
        }
        if (done_ >= file_.size)
            return {};
        const std::int64_t window = done_ / kMapWindow * kMapWindow;
        if (window != mappedAt_) {
            Unmap();
            mappedLength_ = std::min(kMapWindow, file_.size - window);
            void *map =
                mmap(nullptr, static_cast<size_t>(mappedLength_), PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, window);
            if (map == MAP_FAILED)
                Fail("cannot map " + file_.path);
            mapped_ = static_cast<const unsigned char *>(map);
            mappedAt_ = window;
        }
        const std::int64_t length = std::min(kMapStep, std::min(file_.size, window + kMapWindow) - done_);
        const Md5Span span{mapped_ + (done_ - window), static_cast<size_t>(length)};
        done_ += length;
        if (way_.kind == Kind::MapPrefetch) {
            for (size_t at = 0; at < span.size; at += 64)
                __builtin_prefetch(span.data + at, 0, 3);
        }
        return span;
    }

private:
    void Unmap()
    {
        if (mapped_)
            munmap(const_cast<unsigned char *>(mapped_), static_cast<size_t>(mappedLength_));
        mapped_ = nullptr;
    }

    const File &file_;
    const Way &way_;
    int fd_ = -1;
    std::int64_t done_ = 0;
    const unsigned char *mapped_ = nullptr;
    std::int64_t mappedAt_ = -1;
    std::int64_t mappedLength_ = 0;
};

// One thread's files hashed together in the lanes of one group (or, for
// copy, only read), their digests into digests at their indexes.
void HashShare(const std::vector<File> &files, const std::vector<int> &mine, const Way &way,
               std::vector<Digest> &digests)
{
    const bool reads = way.kind != Kind::Map && way.kind != Kind::MapPrefetch;
    Buffer buffer(reads ? kLanes * way.block : 0, way.kind == Kind::ReadHuge);
    std::vector<std::unique_ptr<Source>> sources;
    for (int i : mine)
        sources.push_back(std::make_unique<Source>(files[static_cast<size_t>(i)], way));
    Md5LaneGroup group;
    std::vector<bool> ended(mine.size(), false);
    for (;;) {
        Md5Span spans[kLanes];
        bool any = false;
        for (size_t lane = 0; lane < sources.size(); ++lane) {
            if (ended[lane])
                continue;
            spans[lane] = sources[lane]->Next(buffer.Data() + static_cast<std::int64_t>(lane) * way.block);
            ended[lane] = spans[lane].size == 0;
            any = any || !ended[lane];
        }
        if (!any)
            break;
        if (way.kind != Kind::Copy)
            group.Update(spans);
    }
    for (size_t lane = 0; lane < mine.size(); ++lane) {
        Digest digest{};
        unsigned char bytes[16];
        group.Finish(static_cast<int>(lane), bytes);
        std::copy(bytes, bytes + 16, digest.begin());
        digests[static_cast<size_t>(mine[lane])] = digest;
    }
}

double CpuSeconds(bool kernel)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const timeval &time = kernel ? usage.ru_stime : usage.ru_utime;
    return time.tv_sec + time.tv_usec / 1e6;
}

struct Timing {
    double wall = 0;
    double user = 0;
    double kernel = 0;
};

Timing RunWay(const std::vector<File> &files, const std::vector<std::vector<int>> &shares, const Way &way,
              std::vector<Digest> &digests)
{
    Timing timing;
    const double user = CpuSeconds(false);
    const double kernel = CpuSeconds(true);
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (const std::vector<int> &mine : shares)
        threads.emplace_back(HashShare, std::cref(files), std::cref(mine), std::cref(way), std::ref(digests));
    for (std::thread &thread : threads)
        thread.join();
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    timing.user = CpuSeconds(false) - user;
    timing.kernel = CpuSeconds(true) - kernel;
    return timing;
}

} // namespace

int main(int argc, char **argv)
{
    long rounds = 3;
    std::vector<Way> ways;
    std::vector<File> files;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg.compare(0, 9, "--rounds=") == 0) {
            char *end = nullptr;
            rounds = std::strtol(arg.c_str() + 9, &end, 10);
            if (*end != '\0' || rounds < 1 || rounds > 100) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (arg.compare(0, 6, "--way=") == 0) {
            Way way;
            if (!ParseWay(arg.substr(6), way)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            ways.push_back(way);
        } else if (arg.compare(0, 2, "--") == 0) {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            struct stat status {};
            if (stat(arg.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0)
                Fail(arg + " is not a file with bytes in it");
            files.push_back({arg, status.st_size});
        }
    }
    const int threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    if (files.empty() || files.size() > static_cast<size_t>(threads * kLanes)) {
        std::fprintf(stderr, "%sone to %d files (%d lanes on each of %d threads)\n", kUsage, threads * kLanes, kLanes,
                     threads);
        return 2;
    }
    if (ways.empty())
        ways = DefaultWays();

    // The files dealt out to the threads in turn, as the tool deals its parts.
    std::vector<std::vector<int>> shares(static_cast<size_t>(std::min<int>(threads, static_cast<int>(files.size()))));
    for (size_t i = 0; i < files.size(); ++i)
        shares[i % shares.size()].push_back(static_cast<int>(i));
    std::int64_t total = 0;
    for (const File &file : files)
        total += file.size;

    std::printf("cpu: %s\n", qPrintable(bench::CpuDescription()));
    std::printf("%zu files, %.2f GB in all, on %zu threads, %s kernel; %ld rounds, page-cached\n", files.size(),
                total / 1e9, shares.size(), Md5KernelName(BestMd5Kernel()), rounds);

    std::vector<Digest> reference;
    std::vector<std::vector<Timing>> timings(ways.size());
    for (long round = 0; round < rounds; ++round) {
        for (size_t n = 0; n < ways.size(); ++n) {
            const size_t w = (n + static_cast<size_t>(round)) % ways.size();
            for (const File &file : files) {
                const QString path = QString::fromStdString(file.path);
                if (!bench::LoadIntoPageCache(path))
                    Fail("cannot read " + file.path);
                if (bench::ResidentShare(path) < 0.99)
                    std::printf("  (%s is not all in the page cache: the machine has too little memory for these "
                                "files)\n",
                                file.path.c_str());
            }
            std::vector<Digest> digests(files.size());
            const Timing timing = RunWay(files, shares, ways[w], digests);
            timings[w].push_back(timing);
            std::printf("round %ld %-14s %7.2f s wall %7.2f s user %6.2f s kernel\n", round + 1, ways[w].name.c_str(),
                        timing.wall, timing.user, timing.kernel);
            std::fflush(stdout);
            if (ways[w].kind == Kind::Copy)
                continue;
            if (reference.empty())
                reference = digests;
            else if (digests != reference)
                Fail(ways[w].name + " gave other digests than the first way");
        }
    }

    std::printf("\nmedians                wall      GB/s    user  kernel  kernel ns/byte\n");
    for (size_t w = 0; w < ways.size(); ++w) {
        std::vector<double> wall, user, kernel;
        for (const Timing &timing : timings[w]) {
            wall.push_back(timing.wall);
            user.push_back(timing.user);
            kernel.push_back(timing.kernel);
        }
        std::printf("%-18s %7.2f s %7.2f %7.2f %7.2f %9.3f\n", ways[w].name.c_str(), bench::Median(wall),
                    total / bench::Median(wall) / 1e9, bench::Median(user), bench::Median(kernel),
                    bench::Median(kernel) * 1e9 / total);
    }
    return 0;
}
