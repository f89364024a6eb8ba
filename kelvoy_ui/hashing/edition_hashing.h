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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disk_measure.h"
#include "hash_plan.h"
#include "md5_digest.h"
#include "md5_lanes.h"
#include "part_digest.h"
#include "part_read.h"
#include "plan_state.h"
#include "read_only_file.h"

namespace kelvoy {

// One open part: read from its current position, `size` bytes expected.
struct HashStream {
    ReadOnlyFile *file = nullptr;
    std::int64_t size = 0;
    // The digest it should have, or none: a lanes digest that differs is
    // hashed again with the system's MD5 by the hashing thread, so the
    // confirmations of an edition run on all the plan's threads.
    std::optional<Md5Bytes> expected;
};

// Hashes streams on plan.threads threads (plan.threads > 0), started by the
// constructor. Each stream is read in blocks of kTogetherReadSize and the
// stop flag is read before every block of every stream and after each
// stream's last read: once it is set, every stream ends as Stopped within one
// block. Memory: one block per lane or stream being read. A stream's file
// belongs to its hashing thread until WaitFor has returned that stream's
// result. A thread that cannot start leaves none running (Started() is
// false, StartError() says why); the checking thread then hashes on its own.
// A measured plan: the first thread hashes stream 0 alone first, the others
// wait for its verdict; one part at a time (from the verdict or the watch
// going back) reads one stream after another in stream order, in blocks of
// AloneReadSize() with the hint ahead, each stream on from where it was and
// with the system's MD5 when it had not begun. Under a one-at-a-time
// verdict each part begun alone is measured again; the first that shows
// the disk keeps up turns the plan together for the parts not begun (that
// part goes on alone). Going back is for good. The destructor stops what is
// still running and waits for the threads. The public calls belong to one
// thread.
class EditionHashing {
public:
    EditionHashing(std::vector<HashStream> streams, const HashPlan &plan, const std::atomic<bool> &stop);
    ~EditionHashing();

    bool Started() const { return startError_.empty(); }
    const std::string &StartError() const { return startError_; }

    // Blocks until stream i has ended. Meanwhile, on this thread,
    // hashed(bytes hashed across all streams) whenever that count has grown,
    // and planChanged(what and why) when a measured plan decides or goes
    // back. Only after Started().
    const HashedPart &WaitFor(int i, const std::function<void(std::int64_t hashed)> &hashed,
                              const std::function<void(const std::string &change)> &planChanged = nullptr);

    EditionHashing(const EditionHashing &) = delete;
    EditionHashing &operator=(const EditionHashing &) = delete;

private:
    // A stream of a thread's share in the lanes: its index, its read, its
    // lanes state, and its result while a digest that is not the expected
    // one waits to be confirmed: once this thread's lanes are done, so no
    // lane waits for a second read. Owned by the hashing thread.
    struct LaneStream {
        int index;
        PartRead read;
        Md5LaneState state;
        std::optional<HashedPart> mismatched;
    };
    // How ReadIntoSystemMd5 reads a stream.
    struct SystemRead {
        // Its bytes count in the edition's progress.
        bool counted = false;
        // One part at a time, a block is read only at the stream's turn, and
        // a part begun alone under a one-at-a-time verdict is measured again;
        // else it is read at once and never measured.
        bool inTurn = false;
        // Set: the first part's measure, read until it decides (then Pending).
        AloneMeasure *first = nullptr;
    };
    // A stream's own read, counted and in turn.
    static SystemRead OwnRead() { return {true, true, nullptr}; }
    // The second read that confirms a mismatch: not counted, at once.
    static SystemRead ConfirmingRead() { return {false, false, nullptr}; }
    // Stream 0 measured: not counted until the measure decides.
    static SystemRead MeasuringRead(AloneMeasure &measure) { return {false, true, &measure}; }

    bool Stopping() const { return stop_.load() || abandon_.load(); }
    void StopAndJoin();
    // A thread's body: HashShare, whose failure (an allocation) ends the
    // thread's streams not yet ended as Failed.
    void Run(std::vector<int> mine, bool measures);
    void HashShare(std::vector<int> mine, bool measures);
    // Hashes stream 0 alone until the measure decides: false when it decided
    // one at a time and stream 0 was hashed to its end and published.
    bool MeasureFirst();
    bool WaitForVerdict();
    void HashInLanes(std::vector<int> mine);
    void HashOneByOne(std::vector<int> mine);
    // One part at a time: each stream of `left` and each of the share that
    // waits to be confirmed, at its turn, from where it was; a mismatch is
    // confirmed there. Returns the streams of `left` not hashed when a later
    // measure turned the plan together again (none when stopped).
    std::vector<LaneStream *> HashInTurns(std::vector<LaneStream> &share, const std::vector<LaneStream *> &left);
    // A stream of the lanes ended as its read says, with its digest from its
    // state when Complete: published, or, when the digest is not the
    // expected one, kept to be confirmed when `defer` (else confirmed now).
    void EndInLanes(LaneStream &stream, bool defer);
    // Confirms and publishes a stream kept to be confirmed.
    void ConfirmDeferred(LaneStream &stream);
    // A part begun alone under a measured one-at-a-time verdict showed the
    // disk keeps up: together from here, once.
    void GoTogether(const AloneMeasure &measure);
    // Blocks until stream i is the lowest not yet ended, or the parts are no
    // longer read one at a time: false when stopping.
    bool WaitForTurn(int i);
    // Hashes stream i again from its first byte with the system's MD5
    // (Confirm): result's confirmation.
    void ConfirmMismatch(int i, HashedPart &result);
    // Reads stream i on into the system's MD5 until its end or a stop, as
    // `how` says.
    ReadEnd ReadIntoSystemMd5(int i, PartRead &read, Md5Digest &md5, std::vector<char> &buffer, SystemRead how);
    // Stream i from its current position, read in turn and counted.
    HashedPart HashWithSystemMd5(int i);
    // A part read with the system's MD5: a read whose MD5 could not be
    // computed fails.
    static HashedPart Finish(PartDigest read);
    void Publish(int i, const HashedPart &result);
    void PublishStopped(const std::vector<int> &streams);
    // A lanes digest of stream i that is not the one expected: to be
    // confirmed with the system's MD5.
    bool Differs(int i, const HashedPart &result) const;
    void AddHashed(std::int64_t bytes);
    // A measure's verdict, once state_ has taken it, with mutex_ held: the
    // watch for together, and the line for the log, `what` leading the
    // figures.
    void DecidedLocked(bool together, const AloneMeasure &measure, const char *what);

    std::vector<HashStream> streams_;
    HashPlan plan_;
    const std::atomic<bool> &stop_;
    std::atomic<bool> abandon_{false};
    // Measuring while the first thread measures stream 0 and the others wait
    // for its verdict; alone: one part at a time, in stream order. Read
    // without the lock by the hashing threads; changed only with mutex_
    // held, since WaitForTurn and WaitForVerdict test it under mutex_ before
    // they wait.
    PlanState state_;
    std::string startError_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HashedPart> results_;  // guarded by mutex_
    std::int64_t hashed_ = 0;          // guarded by mutex_
    std::int64_t reported_ = 0;        // guarded by mutex_: last given to WaitFor's caller
    std::vector<std::string> changes_; // guarded by mutex_: not yet given to WaitFor's caller
    // Set with a verdict of together after a measure; used by WaitFor's thread.
    std::unique_ptr<TogetherWatch> watch_; // guarded by mutex_ until set
    std::vector<std::thread> threads_;
};

} // namespace kelvoy
