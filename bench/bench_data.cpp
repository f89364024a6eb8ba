/*
 * Makes the benchmark's input files, moves them in and out of the Linux page cache, measures how
 * much of them is there, and gathers the machine's figures for the printed results. The functions
 * share no state: those that take a path open the file anew and close it before returning, so a
 * caller chains them by path, writing first, then dropping or loading, then asking for the
 * resident share. A failed system call shows in the return value.
 */
#include "bench_data.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

namespace {

// xoshiro256**: far faster than the disk, so generation costs what the
// write and the reference MD5 cost.
class Xoshiro256 {
public:
    Xoshiro256()
    {
        // Each word joins two 32-bit draws. The seed is not fixed, so the data differs from run to
        // run.
        std::random_device device;
        for (std::uint64_t &word : state_)
            word = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }

    std::uint64_t Next()
    {
        // The result and t must be taken from state_[1] before the XOR steps below overwrite it.
        const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = Rotl(state_[3], 45);
        return result;
    }

private:
    // k must be from 1 to 63, since a shift by 64 is undefined.
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t state_[4];
};

// Loops because write() may take fewer bytes than asked. An interrupted call is retried; a call
// that writes nothing counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return fd_; }
    bool Close()
    {
        const int fd = fd_;
        // Cleared before closing, so that the destructor does not close the same number again.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

QByteArray WriteRandomFile(const QString &path, qint64 size)
{
    Fd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        return QByteArray();
    constexpr size_t kBlockWords = (1 << 20) / sizeof(std::uint64_t);
    std::vector<std::uint64_t> block(kBlockWords);
    Xoshiro256 random;
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (qint64 left = size; left > 0;) {
        for (std::uint64_t &word : block)
            word = random.Next();
        // The last block may be short: 1.5 MiB goes out as 1048576 and then 524288 bytes.
        const size_t bytes = static_cast<size_t>(qMin<qint64>(left, kBlockWords * sizeof(std::uint64_t)));
        const char *data = reinterpret_cast<const char *>(block.data());
        if (!WriteAll(fd.get(), data, bytes))
            return QByteArray();
        md5.addData(data, static_cast<int>(bytes));
        left -= static_cast<qint64>(bytes);
    }
    // Close is checked too, because a write error may surface there. A failure leaves the partial
    // file at path.
    if (::fsync(fd.get()) != 0 || !fd.Close())
        return QByteArray();
    return md5.result().toHex();
}

bool WriteSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

double ResidentShare(const QString &path)
{
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    const off_t size = ::lseek(fd.get(), 0, SEEK_END);
    // An empty file counts as fully resident; mmap would reject a length of 0.
    if (size <= 0)
        return size == 0 ? 1 : -1;
    void *map = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd.get(), 0);
    if (map == MAP_FAILED)
        return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages: 10000 bytes with 4096-byte pages give 14095 / 4096 = 3.
    const size_t pages = static_cast<size_t>((size + page - 1) / page);
    std::vector<unsigned char> resident(pages);
    const bool known = ::mincore(map, static_cast<size_t>(size), resident.data()) == 0;
    ::munmap(map, static_cast<size_t>(size));
    if (!known)
        return -1;
    size_t count = 0;
    // Just the lowest bit of each mincore byte tells residency; the others are reserved.
    for (const unsigned char flags : resident)
        count += flags & 1;
    return static_cast<double>(count) / pages;
}

bool DropFromPageCache(const QString &path)
{
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    // A length of 0 means up to the end of the file.
    return fd.get() >= 0 && ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED) == 0;
}

bool LoadIntoPageCache(const QString &path)
{
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    std::vector<char> block(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
    }
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> fields = file.readAll().split(' ');
    if (fields.size() < 3)
        return QString();
    return QString::fromLatin1(fields.at(0) + ' ' + fields.at(1) + ' ' + fields.at(2));
}

QString CpuDescription()
{
    QString model = QStringLiteral("unknown CPU");
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : cpuinfo.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                model = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
    // A size sysconf does not know, 0 or -1, prints as 0, since -1 / 1024 truncates to 0.
    const auto kib = [](int name) { return QString::number(::sysconf(name) / 1024); };
    return QStringLiteral("%1, %2 cores, L1d %3 KiB, L2 %4 KiB, L3 %5 KiB")
        .arg(model)
        .arg(::sysconf(_SC_NPROCESSORS_ONLN))
        .arg(kib(_SC_LEVEL1_DCACHE_SIZE), kib(_SC_LEVEL2_CACHE_SIZE), kib(_SC_LEVEL3_CACHE_SIZE));
}

// Takes a copy, so sorting leaves the caller's order alone. For 4, 1, 3, 2 it averages 2 and 3 to
// 2.5.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
