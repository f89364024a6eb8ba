/*
 * Checks lane-parallel MD5 by hashing seeded random streams and comparing the hex digests with
 * EVP_Digest's, plus fixed test vectors for the functions that work on one stream's state. The
 * data functions for the group tests put a kernel column first and let KernelRows repeat a case
 * for each kernel. Those tests fetch the kernel, skip if the CPU lacks it, build a group for it,
 * point one span per lane into the streams and pass the spans to Update. Finishing a lane comes
 * last for a stream, since it also restarts the lane.
 */
#include <QtTest>

#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "md5_lanes.h"

// Both types travel through QtTest's data table as QVariants, so they have to be declared as
// metatypes before the first addColumn or QFETCH that names them.
Q_DECLARE_METATYPE(kelvoy::Md5Kernel)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

constexpr int kLanes = kelvoy::Md5LaneGroup::kLanes;
constexpr int kMiB = 1024 * 1024;

// The same size and seed give the same bytes on every run, so a failing row can be repeated. A
// size of 0 gives an empty array.
QByteArray RandomBytes(int size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// On failure the returned text cannot equal a 32-digit hex digest, so the comparison fails and
// prints the reason.
QByteArray OpensslMd5(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &size, EVP_md5(), nullptr) != 1)
        return QByteArray("EVP_Digest failed");
    return QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex();
}

// Taking the array by reference to its exact size makes a buffer of another length a compile
// error. The digits come out in lower case, as in OpensslMd5 and the fixed vectors.
QByteArray Hex(const unsigned char (&digest)[16])
{
    return QByteArray(reinterpret_cast<const char *>(digest), 16).toHex();
}

// Call it once per stream: Finish restarts the lane, so a second call in a row gives the digest of
// an empty message.
QByteArray FinishHex(kelvoy::Md5LaneGroup &group, int lane)
{
    unsigned char digest[16];
    group.Finish(lane, digest);
    return Hex(digest);
}

// Points into the array without copying, so the array must stay alive and unchanged until the
// Update that reads the span has returned. The range is not checked; callers keep from + size
// within the array.
kelvoy::Md5Span Span(const QByteArray &bytes, int from, int size)
{
    return {reinterpret_cast<const unsigned char *>(bytes.constData()) + from, std::size_t(size)};
}

// Each row three times: with the AVX-512VL kernel, the AVX2 one and the
// scalar code.
template <typename AddColumns>
void KernelRows(const char *name, AddColumns addColumns)
{
    // The kernel goes into the row first, so a data function must add its "kernel" column before
    // its own, and addColumns must append the rest in column order. Length 64 gives the rows
    // "avx512, 64", "avx2, 64" and "scalar, 64".
    const std::pair<const char *, kelvoy::Md5Kernel> kernels[] = {{"avx512", kelvoy::Md5Kernel::Avx512},
                                                                  {"avx2", kelvoy::Md5Kernel::Avx2},
                                                                  {"scalar", kelvoy::Md5Kernel::Scalar}};
    for (const auto &kernel : kernels)
        addColumns(
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kernel.first), QLatin1String(name))))
            << kernel.second);
}

} // namespace

// Multi-buffer MD5 against OpenSSL's on random data, with each kernel: AVX-512VL, AVX2 and the scalar code.
class TestMd5Lanes : public QObject {
    Q_OBJECT

private:
    static kelvoy::Md5Kernel FetchKernel()
    {
        // QFETCH looks the value up in the current row by the variable's name, so the variable has
        // to be called "kernel" like the column.
        QFETCH(kelvoy::Md5Kernel, kernel);
        return kernel;
    }

    // False when the CPU lacks the row's kernel.
    static bool HaveKernel(kelvoy::Md5Kernel kernel)
    {
        switch (kernel) {
        case kelvoy::Md5Kernel::Scalar:
            return true;
        case kelvoy::Md5Kernel::Avx2:
            return kelvoy::HasAvx2Md5();
        case kelvoy::Md5Kernel::Avx512:
            return kelvoy::HasAvx512Md5();
        }
        // Reached only by a value outside the cases above. With no default label, a compiler can
        // warn when a new kernel is left out of the switch.
        return false;
    }

    // Feeds streams[i] to lane i in calls of pieces[(call + i) % pieces.size()]
    // bytes each, a lane getting nothing once its stream is done.
    static void FeedInPieces(kelvoy::Md5LaneGroup &group, const QByteArray (&streams)[kLanes],
                             const std::vector<int> &pieces)
    {
        // Bytes already handed over from each stream.
        int at[kLanes] = {};
        for (std::size_t call = 0;; ++call) {
            kelvoy::Md5Span in[kLanes];
            bool left = false;
            for (int i = 0; i < kLanes; ++i) {
                // The lane number shifts the starting piece, so lanes get different sizes in one
                // call. With pieces {1, 63, 2, 65, 127, 7}, lane 5 gets 7, 1 and 63 bytes in its
                // first three calls: 71 in all, one full block and 7 bytes over. The minimum cuts
                // the last piece to what remains and gives a finished lane an empty span.
                const int size = std::min(pieces[(call + std::size_t(i)) % pieces.size()], streams[i].size() - at[i]);
                in[i] = Span(streams[i], at[i], size);
                at[i] += size;
                // Tested after at[i] has moved on, so the loop ends with the call that hands over
                // the last byte. At least one piece must be above zero, or a stream with bytes
                // left would never end.
                left = left || at[i] < streams[i].size();
            }
            group.Update(in);
            if (!left)
                return;
        }
    }

private slots:
    void sameLength_data()
    {
        QTest::addColumn<kelvoy::Md5Kernel>("kernel");
        QTest::addColumn<int>("length");
        // The lengths sit on both sides of the padding edges. MD5 appends one byte and an 8-byte
        // length, so 55 bytes still fit one 64-byte block (55 + 9 = 64) while 56 need a second;
        // 119 and 120 do the same one block later.
        for (const int length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 8191, 8192, kMiB - 1, kMiB, kMiB + 1})
            KernelRows(qPrintable(QString::number(length)), [&](QTestData &row) { row << length; });
    }

    // Eight lanes given streams of one length in one call each get their own stream's digest.
    void sameLength()
    {
        const kelvoy::Md5Kernel kernel = FetchKernel();
        QFETCH(int, length);
        if (!HaveKernel(kernel))
            QSKIP("the CPU lacks this kernel");
        kelvoy::Md5LaneGroup group(kernel);
        // A group may fall back to a lesser kernel than the one asked for, so this makes sure the
        // row tests the kernel it is named after.
        QCOMPARE(group.Kernel(), kernel);
        QByteArray streams[kLanes];
        kelvoy::Md5Span in[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            // Each length and lane has its own seed, 512 to 519 for length 64, so lanes hold
            // different data and a digest from the wrong lane shows up.
            streams[i] = RandomBytes(length, unsigned(length * kLanes + i));
            in[i] = Span(streams[i], 0, length);
        }
        group.Update(in);
        for (int i = 0; i < kLanes; ++i)
            QCOMPARE(FinishHex(group, i), OpensslMd5(streams[i]));
    }

    void differentLengths_data()
    {
        QTest::addColumn<kelvoy::Md5Kernel>("kernel");
        QTest::addColumn<std::vector<int>>("lengths");
        // Each list needs one entry per lane, because the test indexes it by lane number.
        const std::vector<int> padding{0, 1, 55, 56, 63, 64, 65, 119};
        const std::vector<int> large{120, 8191, 8192, kMiB - 1, kMiB, kMiB + 1, 3, 100000};
        // Lane 0 is far longer than the others, the next being 5000 bytes, so for most of the call
        // it is the one lane with data left. Its length also ends 13 bytes into a block.
        const std::vector<int> oneLong{kMiB + 13, 64, 64, 128, 0, 640, 1000, 5000};
        KernelRows("padding edges", [&](QTestData &row) { row << padding; });
        KernelRows("large and small", [&](QTestData &row) { row << large; });
        KernelRows("one long lane", [&](QTestData &row) { row << oneLong; });
    }

    // Eight lanes given eight different lengths in one call each get their own stream's digest.
    void differentLengths()
    {
        const kelvoy::Md5Kernel kernel = FetchKernel();
        QFETCH(std::vector<int>, lengths);
        if (!HaveKernel(kernel))
            QSKIP("the CPU lacks this kernel");
        kelvoy::Md5LaneGroup group(kernel);
        QByteArray streams[kLanes];
        kelvoy::Md5Span in[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            streams[i] = RandomBytes(lengths[std::size_t(i)], unsigned(1000 + i));
            in[i] = Span(streams[i], 0, streams[i].size());
        }
        group.Update(in);
        for (int i = 0; i < kLanes; ++i)
            QCOMPARE(FinishHex(group, i), OpensslMd5(streams[i]));
    }

    void unevenPieces_data()
    {
        QTest::addColumn<kelvoy::Md5Kernel>("kernel");
        QTest::addColumn<std::vector<int>>("lengths");
        QTest::addColumn<std::vector<int>>("pieces");
        // One length per lane, from an empty stream to one a byte past a mebibyte, so the lanes
        // run dry at different calls.
        const std::vector<int> lengths{0, 1, 200, 4096, 70000, 300001, kMiB, kMiB + 1};
        KernelRows("small odd pieces",
                   [&](QTestData &row) { row << lengths << std::vector<int>{1, 63, 2, 65, 127, 7}; });
        // Four pieces add up to 321 bytes, five blocks and one byte. The partial block a lane
        // holds thus grows by one byte with every round of four calls, and the long streams pass
        // through every fill from 0 to 63.
        KernelRows("pieces around a block", [&](QTestData &row) {
            row << lengths << std::vector<int>{63, 64, 65, 129};
        });
        // Five pieces over eight lanes: lanes 5 to 7 start with the same sizes as lanes 0 to 2.
        // The 3-byte piece and the odd sizes keep the large pieces from starting on block
        // boundaries throughout.
        KernelRows("large uneven pieces", [&](QTestData &row) {
            row << lengths << std::vector<int>{8191, 65536, 100003, 3, 262144};
        });
        // Eight pieces for eight lanes, one of them above zero, so a call feeds at most one lane:
        // lane 0 in the first call, lane 7 in the second, lane 6 in the third.
        KernelRows("one lane at a time",
                   [&](QTestData &row) { row << lengths << std::vector<int>{50000, 0, 0, 0, 0, 0, 0, 0}; });
    }

    // Streams fed in uneven pieces over many calls, ending at different calls, each get their digest.
    void unevenPieces()
    {
        const kelvoy::Md5Kernel kernel = FetchKernel();
        QFETCH(std::vector<int>, lengths);
        QFETCH(std::vector<int>, pieces);
        if (!HaveKernel(kernel))
            QSKIP("the CPU lacks this kernel");
        kelvoy::Md5LaneGroup group(kernel);
        QByteArray streams[kLanes];
        for (int i = 0; i < kLanes; ++i)
            streams[i] = RandomBytes(lengths[std::size_t(i)], unsigned(2000 + i));
        FeedInPieces(group, streams, pieces);
        for (int i = 0; i < kLanes; ++i)
            QCOMPARE(FinishHex(group, i), OpensslMd5(streams[i]));
    }

    void fewerLanes_data()
    {
        QTest::addColumn<kelvoy::Md5Kernel>("kernel");
        QTest::addColumn<int>("active");
        for (const int active : {1, 2, 3, 5, 7})
            KernelRows(qPrintable(QStringLiteral("%1 lanes").arg(active)), [&](QTestData &row) { row << active; });
    }

    // A call that gives bytes to fewer lanes hashes those and leaves the others' partial blocks as they were.
    void fewerLanes()
    {
        const kelvoy::Md5Kernel kernel = FetchKernel();
        QFETCH(int, active);
        if (!HaveKernel(kernel))
            QSKIP("the CPU lacks this kernel");
        kelvoy::Md5LaneGroup group(kernel);
        QByteArray streams[kLanes];
        kelvoy::Md5Span first[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            // Lanes from active on have a stream of 10 + i bytes but are only ever given its first
            // 10.
            streams[i] = RandomBytes(i < active ? 200000 + 999 * i : 10 + i, unsigned(3000 + i));
            // Ten bytes are less than a block, so after the first Update every lane holds a
            // partial block that the second call must either continue or leave alone.
            first[i] = Span(streams[i], 0, 10);
        }
        group.Update(first);
        // Only the first active spans are filled in. The others stay as default-constructed, which
        // has to mean no bytes for their lanes.
        kelvoy::Md5Span rest[kLanes];
        for (int i = 0; i < active; ++i)
            rest[i] = Span(streams[i], 10, streams[i].size() - 10);
        group.Update(rest);
        for (int i = 0; i < kLanes; ++i)
            QCOMPARE(FinishHex(group, i), OpensslMd5(streams[i].left(i < active ? streams[i].size() : 10)));
    }

    void rotation_data()
    {
        QTest::addColumn<kelvoy::Md5Kernel>("kernel");
        KernelRows("10 streams", [](QTestData &) {});
    }

    // Ten streams taking turns in the eight lanes through Save and Load each get their own digest.
    void rotation()
    {
        const kelvoy::Md5Kernel kernel = FetchKernel();
        if (!HaveKernel(kernel))
            QSKIP("the CPU lacks this kernel");
        // More streams than lanes, so two sit out each turn and their progress lives only in
        // states.
        constexpr int kStreams = 10;
        QByteArray streams[kStreams];
        kelvoy::Md5LaneState states[kStreams];
        int at[kStreams] = {};
        for (int s = 0; s < kStreams; ++s) {
            streams[s] = RandomBytes(150000 + 7919 * s, unsigned(4000 + s));
            states[s] = kelvoy::Md5LaneStart();
        }
        kelvoy::Md5LaneGroup group(kernel);
        for (int turn = 0;; ++turn) {
            kelvoy::Md5Span in[kLanes];
            int stream[kLanes];
            bool any = false;
            for (int lane = 0; lane < kLanes; ++lane) {
                // Eight consecutive numbers modulo 10 are distinct, so no stream is in two lanes
                // at once, where one Save would overwrite the other's progress. The start moves by
                // 3 each turn, so streams also change lanes: stream 3 is in lane 3, then lane 0,
                // then lane 7.
                const int s = (turn * 3 + lane) % kStreams;
                stream[lane] = s;
                group.Load(lane, states[s]);
                // Sizes run from 1000 to 17396 bytes in steps of 4099 and differ between
                // neighbouring lanes. A size of 0 therefore means that the stream is used up.
                const int size = std::min(1000 + 4099 * ((turn + lane) % 5), streams[s].size() - at[s]);
                in[lane] = Span(streams[s], at[s], size);
                at[s] += size;
                any = any || size > 0;
            }
            if (!any)
                break;
            group.Update(in);
            // The advanced states must go back before the next turn, which loads some of the same
            // streams into other lanes.
            for (int lane = 0; lane < kLanes; ++lane)
                states[stream[lane]] = group.Save(lane);
        }
        for (int s = 0; s < kStreams; ++s) {
            // The loop stops when the eight streams of a turn have nothing left, without looking
            // at the two sitting out, so this confirms that each stream was fed to its end.
            QCOMPARE(at[s], streams[s].size());
            unsigned char digest[16];
            kelvoy::Md5LaneDigest(states[s], digest);
            QCOMPARE(Hex(digest), OpensslMd5(streams[s]));
        }
    }

    void finishStartsOver_data()
    {
        QTest::addColumn<kelvoy::Md5Kernel>("kernel");
        KernelRows("two streams", [](QTestData &) {});
    }

    // After Finish a lane hashes a new stream from its start.
    void finishStartsOver()
    {
        const kelvoy::Md5Kernel kernel = FetchKernel();
        if (!HaveKernel(kernel))
            QSKIP("the CPU lacks this kernel");
        kelvoy::Md5LaneGroup group(kernel);
        // 5000 bytes are 78 blocks and 8 bytes, so Finish has a partial block to clear as well as
        // the chaining state.
        const QByteArray first = RandomBytes(5000, 5000);
        const QByteArray second = RandomBytes(70000, 5001);
        kelvoy::Md5Span in[kLanes];
        for (int i = 0; i < kLanes; ++i)
            in[i] = Span(first, 0, first.size());
        group.Update(in);
        for (int i = 0; i < kLanes; ++i)
            QCOMPARE(FinishHex(group, i), OpensslMd5(first));
        // Finishing lane 0 again with no input in between must give the empty message's digest,
        // which shows that Finish itself did the restart, not the next Update.
        QCOMPARE(FinishHex(group, 0), OpensslMd5(QByteArray()));
        for (int i = 0; i < kLanes; ++i)
            in[i] = Span(second, 0, second.size());
        group.Update(in);
        for (int i = 0; i < kLanes; ++i)
            QCOMPARE(FinishHex(group, i), OpensslMd5(second));
    }

    void rfc1321_data()
    {
        // No kernel column: these rows go to the functions that take a single stream's state,
        // without a group.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("md5");
        QTest::newRow("empty") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest") << QByteArray("message digest")
                                        << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                                  << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
        // 62 characters leave no room for the 9 bytes of padding and length in the first block, so
        // the digest takes a second one.
        QTest::newRow("alphanumerics") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                       << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
        QTest::newRow("digits") << QByteArray("1234567890123456789012345678901234567890"
                                              "1234567890123456789012345678901234567890")
                                << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }

    // The scalar stream functions give RFC 1321's digests.
    void rfc1321()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, md5);
        kelvoy::Md5LaneState state = kelvoy::Md5LaneStart();
        kelvoy::Md5LaneAdd(state, reinterpret_cast<const unsigned char *>(input.constData()),
                           std::size_t(input.size()));
        unsigned char digest[16];
        kelvoy::Md5LaneDigest(state, digest);
        QCOMPARE(Hex(digest), md5);
    }

    // QtTest finds a test's rows by the slot's name plus "_data", so sharing the vectors takes a
    // slot of its own.
    void digestMidway_data() { rfc1321_data(); }

    // A digest taken midway is the prefix's and leaves the stream to go on.
    void digestMidway()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, md5);
        kelvoy::Md5LaneState state = kelvoy::Md5LaneStart();
        const auto *bytes = reinterpret_cast<const unsigned char *>(input.constData());
        // Rounds down: "abc" is split into "a" and "bc", and the one-letter input into nothing and
        // "a". The 80 digits split 40 and 40, so their first block fills up during the second
        // Md5LaneAdd.
        const std::size_t half = std::size_t(input.size()) / 2;
        kelvoy::Md5LaneAdd(state, bytes, half);
        unsigned char digest[16];
        kelvoy::Md5LaneDigest(state, digest);
        QCOMPARE(Hex(digest), OpensslMd5(input.left(int(half))));
        kelvoy::Md5LaneAdd(state, bytes + half, std::size_t(input.size()) - half);
        kelvoy::Md5LaneDigest(state, digest);
        QCOMPARE(Hex(digest), md5);
    }

    // A group runs the kernel asked for, or the best the CPU has below it; by default the best there is.
    void kernelChoice()
    {
        using kelvoy::Md5Kernel;
        // The expected values chain downwards: without AVX-512 the wanted kernel is whatever this
        // line chose. A CPU with AVX2 alone must thus give Avx2 for both the Avx2 and the Avx512
        // request.
        const Md5Kernel avx2 = kelvoy::HasAvx2Md5() ? Md5Kernel::Avx2 : Md5Kernel::Scalar;
        const Md5Kernel avx512 = kelvoy::HasAvx512Md5() ? Md5Kernel::Avx512 : avx2;
        QCOMPARE(kelvoy::Md5LaneGroup(Md5Kernel::Scalar).Kernel(), Md5Kernel::Scalar);
        QCOMPARE(kelvoy::Md5LaneGroup(Md5Kernel::Avx2).Kernel(), avx2);
        QCOMPARE(kelvoy::Md5LaneGroup(Md5Kernel::Avx512).Kernel(), avx512);
        QCOMPARE(kelvoy::BestMd5Kernel(), avx512);
        QCOMPARE(kelvoy::Md5LaneGroup().Kernel(), avx512);
    }

    // The names the logs give the kernels.
    void kernelNames()
    {
        QCOMPARE(kelvoy::Md5KernelName(kelvoy::Md5Kernel::Scalar), "scalar");
        QCOMPARE(kelvoy::Md5KernelName(kelvoy::Md5Kernel::Avx2), "avx2");
        QCOMPARE(kelvoy::Md5KernelName(kelvoy::Md5Kernel::Avx512), "avx512");
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the class; without it the meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(TestMd5Lanes)
#include "test_md5_lanes.moc"
