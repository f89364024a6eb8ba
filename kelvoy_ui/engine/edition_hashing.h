#pragma once

// The archive parts of one edition hashed together: on several threads, each
// thread either one system MD5 stream at a time or a group of streams in the
// lanes of one core's vectors (md5_lanes). Only hashing happens here: the
// checking thread opens the parts, waits for each one in catalogue order and
// decides, logs, reports and removes itself.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "md5_lanes.h"
#include "read_only_file.h"
#include "storage_media.h"

// How the parts of an edition are hashed.
struct HashPlan {
    // 0: one part at a time on the checking thread with the system's MD5, as
    // a rotational disk or a network share needs; else this many threads.
    int threads = 0;
    // Each thread hashes its parts together in the lanes of one Md5LaneGroup
    // of this kernel; false: one system MD5 stream after another.
    bool lanes = false;
    kelvoy::Md5Kernel kernel = kelvoy::Md5Kernel::Scalar;

    static HashPlan OneAtATime() { return HashPlan(); }
    static HashPlan Threads(int threads) { return HashPlan{threads, false, kelvoy::Md5Kernel::Scalar}; }
    static HashPlan Lanes(int threads, kelvoy::Md5Kernel kernel) { return HashPlan{threads, true, kernel}; }

    // For the log: "avx2 x8 on 2 threads", "system md5 on 2 threads",
    // "system md5, one part at a time".
    std::string Name() const;
    // The name of the lanes' path alone ("avx512 x8"), by the kernel a group
    // of this plan really uses, for a digest it gave.
    std::string LanesName() const;
};

// The plan for `parts` parts in folder (UTF-8): one at a time for fewer than
// two, or where the storage seeks between files or cannot say (why says
// which);
// else min(cores, parts) threads, in lanes where the CPU has AVX2 and each
// thread has at least 3 parts, the fewest lanes that still beat one stream.
HashPlan PlanHashing(const std::string &folder, int parts, std::string &why);
// The same for storage of that seek cost.
HashPlan PlanHashing(kelvoy::SeekCost cost, int parts, std::string &why);

// How the read of one stream ended.
enum class StreamEnd {
    Pending,  // not yet ended
    Complete, // read to its end at exactly its size; digest set
    Failed,   // a read failed (error says why)
    Longer,   // more bytes than its size were there
    Shorter,  // it ended before its size
    Stopped,  // the stop flag was set first
};

struct StreamResult {
    StreamEnd end = StreamEnd::Pending;
    unsigned char digest[16] = {};
    std::string error;
};

// One open part: read from its current position, `size` bytes expected.
struct HashStream {
    kelvoy::ReadOnlyFile *file = nullptr;
    std::int64_t size = 0;
};

// Hashes streams on plan.threads threads (plan.threads > 0), started by the
// constructor. Each stream is read in blocks of kBlockSize and the stop flag
// is read before every block of every stream: once it is set, every stream
// ends as Stopped within one block. Memory: one block per lane or stream
// being read. A stream's file belongs to its hashing thread until WaitFor
// has returned that stream's result. The destructor stops what is still
// running and waits for the threads. The public calls belong to one thread.
class EditionHashing {
public:
    static constexpr std::int64_t kBlockSize = 256 * 1024;

    EditionHashing(std::vector<HashStream> streams, const HashPlan &plan, const std::atomic<bool> &stop);
    ~EditionHashing();

    // Blocks until stream i has ended. Meanwhile hashed(bytes hashed across
    // all streams) is called on this thread whenever that count has grown.
    const StreamResult &WaitFor(int i, const std::function<void(std::int64_t hashed)> &hashed);

    EditionHashing(const EditionHashing &) = delete;
    EditionHashing &operator=(const EditionHashing &) = delete;

private:
    bool Stopping() const { return stop_.load() || abandon_.load(); }
    void HashInLanes(std::vector<int> mine);
    void HashOneByOne(std::vector<int> mine);
    // Reads stream i's next block into buffer: its size, or -1 when the
    // stream has ended (its result then set, not yet published).
    std::int64_t ReadBlock(int i, std::int64_t done, char *buffer, StreamResult &result);
    void Publish(int i, const StreamResult &result);
    void AddHashed(std::int64_t bytes);

    std::vector<HashStream> streams_;
    HashPlan plan_;
    const std::atomic<bool> &stop_;
    std::atomic<bool> abandon_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StreamResult> results_; // guarded by mutex_
    std::int64_t hashed_ = 0;          // guarded by mutex_
    std::int64_t reported_ = 0;        // guarded by mutex_: last given to WaitFor's caller
    std::vector<std::thread> threads_;
};
