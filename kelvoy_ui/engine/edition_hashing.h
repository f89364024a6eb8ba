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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game_res_part_check.h"
#include "md5_lanes.h"
#include "read_only_file.h"
#include "storage_media.h"

// How the parts of an edition are hashed, and why.
struct HashPlan {
    // 0: one part at a time on the checking thread with the system's MD5, as
    // a rotational disk or a network share needs; else this many threads.
    int threads = 0;
    // Each thread hashes its parts together in the lanes of one Md5LaneGroup
    // of this kernel, the one the CPU really runs; false: one system MD5
    // stream after another.
    bool lanes = false;
    kelvoy::Md5Kernel kernel = kelvoy::Md5Kernel::Scalar;
    // Why this plan, for the log; empty where it needs no reason.
    std::string why;

    static HashPlan OneAtATime(std::string why = std::string());
    static HashPlan Threads(int threads, std::string why = std::string());
    static HashPlan Lanes(int threads, kelvoy::Md5Kernel kernel, std::string why = std::string());

    // For the log: "avx2 x8 on 2 threads", "system md5 on 2 threads",
    // "system md5, one part at a time: <why>".
    std::string Name() const;
    // The name of the lanes' path alone ("avx512 x8"), for a digest it gave.
    std::string LanesName() const;
};

// The plan for `parts` parts opened to be hashed, on storage of that seek
// cost: one at a time for fewer than two, or where the storage seeks
// between files or cannot say; else min(cores, parts) threads, in lanes where
// the CPU has AVX2 and each thread has at least 3 parts.
HashPlan PlanHashing(kelvoy::SeekCost cost, int parts);

// The support switch DUNMARROW_HASH_PLAN: "auto" (or unset) plans by the
// storage, "together" as on storage that does not seek, "one-at-a-time" one
// part after another.
enum class HashPlanSwitch { Auto, Together, OneAtATime };
constexpr const char *kHashPlanVariable = "DUNMARROW_HASH_PLAN";

// The switch a value of the variable sets; any other value than the three
// gives Auto and a warning in `warning`.
HashPlanSwitch ReadHashPlanSwitch(const std::string &value, std::string &warning);

// The plan for `parts` parts opened in folder (UTF-8), as the switch says:
// by the storage's seek cost for Auto (asked only for two parts or more).
HashPlan PlanHashing(const std::string &folder, int parts, HashPlanSwitch which);

// One open part: read from its current position, `size` bytes expected.
struct HashStream {
    kelvoy::ReadOnlyFile *file = nullptr;
    std::int64_t size = 0;
    // The digest it should have (16 bytes), or null: a lanes digest that
    // differs is hashed again with the system's MD5 by the hashing thread,
    // so the confirmations of an edition run on all the plan's threads.
    const unsigned char *expected = nullptr;
};

// Hashes streams on plan.threads threads (plan.threads > 0), started by the
// constructor. Each stream is read in blocks of kTogetherReadSize and the
// stop flag is read before every block of every stream and after each
// stream's last read: once it is set, every stream ends as Stopped within one
// block. Memory: one block per lane or stream being read. A stream's file
// belongs to its hashing thread until WaitFor has returned that stream's
// result. A thread that cannot start leaves none running (Started() is
// false, StartError() says why); the checking thread then hashes on its own.
// The destructor stops what is still running and waits for the threads. The
// public calls belong to one thread.
class EditionHashing {
public:
    EditionHashing(std::vector<HashStream> streams, const HashPlan &plan, const std::atomic<bool> &stop);
    ~EditionHashing();

    bool Started() const { return startError_.empty(); }
    const std::string &StartError() const { return startError_; }

    // Blocks until stream i has ended. Meanwhile hashed(bytes hashed across
    // all streams) is called on this thread whenever that count has grown.
    // Only after Started().
    const HashedPart &WaitFor(int i, const std::function<void(std::int64_t hashed)> &hashed);

    EditionHashing(const EditionHashing &) = delete;
    EditionHashing &operator=(const EditionHashing &) = delete;

private:
    bool Stopping() const { return stop_.load() || abandon_.load(); }
    void StopAndJoin();
    void HashInLanes(std::vector<int> mine);
    void HashOneByOne(std::vector<int> mine);
    // Hashes stream i again from its first byte with the system's MD5.
    void Confirm(int i, HashedPart &result);
    // Reads a stream from its current position to its end into the system's
    // MD5, the bytes counted in the edition's progress when `counted`.
    ReadEnd HashWithSystemMd5(const HashStream &stream, std::vector<char> &buffer, bool counted,
                              unsigned char (&digest)[16], std::string &error);
    void Publish(int i, const HashedPart &result);
    void AddHashed(std::int64_t bytes);

    std::vector<HashStream> streams_;
    HashPlan plan_;
    const std::atomic<bool> &stop_;
    std::atomic<bool> abandon_{false};
    std::string startError_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HashedPart> results_; // guarded by mutex_
    std::int64_t hashed_ = 0;         // guarded by mutex_
    std::int64_t reported_ = 0;       // guarded by mutex_: last given to WaitFor's caller
    std::vector<std::thread> threads_;
};
