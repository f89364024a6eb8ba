// The parts of one edition hashed together on a few threads.
#include "edition_hashing.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <system_error>

#include "md5_digest.h"

namespace {

// Fewer lanes than this in a group go through the scalar code (Md5LaneGroup),
// slower than the system's MD5: such threads use that instead.
constexpr int kFewestLanes = 3;

} // namespace

// Leaves threads at its default of 0, the value that Name() and the callers take as hashing on the
// checking thread.
HashPlan HashPlan::OneAtATime(std::string why)
{
    HashPlan plan;
    plan.why = std::move(why);
    return plan;
}

HashPlan HashPlan::Threads(int threads, std::string why)
{
    HashPlan plan;
    plan.threads = threads;
    plan.why = std::move(why);
    return plan;
}

// Builds on Threads() and then stores the kernel the group reports, not the one asked for, so that
// Name() shows the path really run.
HashPlan HashPlan::Lanes(int threads, kelvoy::Md5Kernel kernel, std::string why)
{
    HashPlan plan = Threads(threads, std::move(why));
    plan.lanes = true;
    // A group asked for a kernel the CPU lacks runs the best one below it.
    plan.kernel = kelvoy::Md5LaneGroup(kernel).Kernel();
    return plan;
}

std::string HashPlan::LanesName() const
{
    return std::string(kelvoy::Md5KernelName(kernel)) + " x" + std::to_string(kelvoy::Md5LaneGroup::kLanes);
}

std::string HashPlan::Name() const
{
    std::string name;
    if (threads == 0)
        name = "system md5, one part at a time";
    else
        name = (lanes ? LanesName() : std::string("system md5")) + " on " + std::to_string(threads) +
               (threads == 1 ? " thread" : " threads");
    return why.empty() ? name : name + ": " + why;
}

// The part count is checked before the storage, so with fewer than two parts the cost has no
// influence. On 8 cores with a vector kernel, 10 parts give min(8, 10 / 3) = 3 lane threads, while
// 2 parts are too few for lanes and give 2 system MD5 threads.
HashPlan PlanHashing(kelvoy::SeekCost cost, int parts)
{
    if (parts < 2)
        return HashPlan::OneAtATime(parts == 0 ? "no part of the catalogue's size"
                                               : "one part of the catalogue's size");
    switch (cost) {
    case kelvoy::SeekCost::High:
        return HashPlan::OneAtATime("a rotational disk or a network share holds it");
    case kelvoy::SeekCost::Unknown:
        return HashPlan::OneAtATime("the system cannot say what storage holds it");
    case kelvoy::SeekCost::Low:
        break;
    }
    // hardware_concurrency() may return 0, and a plan with 0 threads would mean one part at a
    // time.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const kelvoy::Md5Kernel kernel = kelvoy::BestMd5Kernel();
    if (kernel != kelvoy::Md5Kernel::Scalar && parts >= kFewestLanes)
        return HashPlan::Lanes(std::min(cores, parts / kFewestLanes), kernel);
    return HashPlan::Threads(std::min(cores, parts));
}

HashPlanSwitch ReadHashPlanSwitch(const std::string &value, std::string &warning)
{
    warning.clear();
    if (value == "together")
        return HashPlanSwitch::Together;
    if (value == "one-at-a-time")
        return HashPlanSwitch::OneAtATime;
    // The match is exact, so "Auto" also ends up here with a warning; an empty value and "auto"
    // stay silent.
    if (!value.empty() && value != "auto")
        warning = std::string(kHashPlanVariable) + "=" + value + " is not auto, together or one-at-a-time: auto";
    return HashPlanSwitch::Auto;
}

HashPlan PlanHashing(const std::string &folder, int parts, HashPlanSwitch which)
{
    switch (which) {
    case HashPlanSwitch::OneAtATime:
        return HashPlan::OneAtATime(std::string(kHashPlanVariable) + "=one-at-a-time");
    case HashPlanSwitch::Together: {
        // Goes through the ordinary planning as if seeks were cheap. With fewer than two parts the
        // result still has 0 threads and keeps its own reason instead of naming the switch.
        HashPlan plan = PlanHashing(kelvoy::SeekCost::Low, parts);
        if (plan.threads > 0)
            plan.why = std::string(kHashPlanVariable) + "=together";
        return plan;
    }
    case HashPlanSwitch::Auto:
        break;
    }
    return PlanHashing(parts < 2 ? kelvoy::SeekCost::Unknown : kelvoy::SeekCostOf(folder), parts);
}

// The initialisers follow the declaration order in the class: streams_ is filled before results_
// takes its size, and every member exists before the body starts a thread that uses it.
EditionHashing::EditionHashing(std::vector<HashStream> streams, const HashPlan &plan, const std::atomic<bool> &stop)
    : streams_(std::move(streams)), plan_(plan), stop_(stop), results_(streams_.size())
{
    const int count = static_cast<int>(streams_.size());
    const int threads = std::min(std::max(plan_.threads, 1), std::max(count, 1));
    std::vector<std::vector<int>> shares(static_cast<size_t>(threads));
    // Deals the streams out in turn: 10 streams on 3 threads become 0 3 6 9, 1 4 7 and 2 5 8, so
    // shares differ by one stream at most.
    for (int i = 0; i < count; ++i)
        shares[static_cast<size_t>(i % threads)].push_back(i);
    try {
        for (std::vector<int> &mine : shares) {
            if (mine.empty())
                continue;
            if (plan_.lanes)
                threads_.emplace_back(&EditionHashing::HashInLanes, this, std::move(mine));
            else
                threads_.emplace_back(&EditionHashing::HashOneByOne, this, std::move(mine));
        }
    } catch (const std::system_error &error) {
        startError_ = error.what();
        // Started() tests for an empty text, so a failure without a message needs one.
        if (startError_.empty())
            startError_ = "a thread could not start";
        StopAndJoin();
    }
}

EditionHashing::~EditionHashing()
{
    StopAndJoin();
}

void EditionHashing::StopAndJoin()
{
    // stop_ belongs to the caller and is read-only here, so the object ends its own threads
    // through abandon_. Clearing the list lets the destructor call this again after a failed
    // start.
    abandon_.store(true);
    for (std::thread &thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    threads_.clear();
}

// Progress is handed over before the result is looked at, so the bytes counted before a stream was
// published are reported before its result is returned. The returned reference stays valid for the
// life of this object, because results_ is never resized and each stream is published once.
const HashedPart &EditionHashing::WaitFor(int i, const std::function<void(std::int64_t)> &hashed)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (hashed_ != reported_) {
            reported_ = hashed_;
            const std::int64_t now = reported_;
            // The callback runs without the lock, so the hashing threads can go on adding and
            // publishing. Both conditions may have changed meanwhile, hence the new pass through
            // the loop.
            lock.unlock();
            hashed(now);
            lock.lock();
            continue;
        }
        if (results_[static_cast<size_t>(i)].end != ReadEnd::Pending)
            return results_[static_cast<size_t>(i)];
        // Needs no predicate: a spurious wake-up just checks the count and the result again.
        changed_.wait(lock);
    }
}

void EditionHashing::Publish(int i, const HashedPart &result)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[static_cast<size_t>(i)] = result;
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    changed_.notify_all();
}

void EditionHashing::AddHashed(std::int64_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hashed_ += bytes;
    }
    changed_.notify_all();
}

// Each round gives the lanes the streams furthest behind, one block each, so
// more streams than lanes move on evenly; a lane's state goes back to its
// stream after the round. No read-ahead hint: with several files read at
// once it took the system's own read-ahead away and slowed a fast disk by a
// third.
void EditionHashing::HashInLanes(std::vector<int> mine)
{
    constexpr int kLanes = kelvoy::Md5LaneGroup::kLanes;
    kelvoy::Md5LaneGroup group(plan_.kernel);
    // A stream's running state lives here between rounds, since it may get another lane, or none,
    // in the next one.
    std::vector<kelvoy::Md5LaneState> states(mine.size(), kelvoy::Md5LaneStart());
    std::vector<PartRead> reads;
    reads.reserve(mine.size());
    for (int i : mine)
        reads.emplace_back(*streams_[static_cast<size_t>(i)].file, streams_[static_cast<size_t>(i)].size);
    std::vector<char> buffers(static_cast<size_t>(kLanes * kTogetherReadSize));
    // Holds positions in mine, reads and states, not stream numbers; mine[j] gives the stream
    // number.
    std::vector<size_t> active(mine.size());
    for (size_t j = 0; j < active.size(); ++j)
        active[j] = j;

    // Streams whose lanes digest differs from the expected one, confirmed
    // once this thread's lanes are done, so no lane waits for a second read.
    std::vector<std::pair<int, HashedPart>> mismatched;
    while (!active.empty()) {
        if (Stopping()) {
            // Every stream not yet published must get a result here, including those waiting for
            // confirmation, or WaitFor would block on it for good.
            HashedPart stopped;
            stopped.end = ReadEnd::Stopped;
            for (size_t j : active)
                Publish(mine[j], stopped);
            for (const auto &entry : mismatched)
                Publish(entry.first, stopped);
            return;
        }
        // The stable sort keeps equal streams in their order. With 10 streams, 8 lanes and full
        // blocks, the first round reads streams 0 to 7 and the second 8, 9 and 0 to 5.
        std::stable_sort(active.begin(), active.end(),
                         [&](size_t a, size_t b) { return reads[a].Done() < reads[b].Done(); });
        kelvoy::Md5Span spans[kLanes];
        size_t streamOfLane[kLanes] = {};
        int lanes = 0;
        std::vector<size_t> still;
        for (size_t k = 0; k < active.size(); ++k) {
            const size_t j = active[k];
            if (k >= static_cast<size_t>(kLanes)) {
                still.push_back(j);
                continue;
            }
            // lanes counts only streams that delivered bytes, so a stream that has just ended
            // leaves its lane and buffer to the next one.
            char *buffer = buffers.data() + lanes * kTogetherReadSize;
            const std::int64_t got = reads[j].Next(buffer, kTogetherReadSize, stop_);
            // Zero bytes means the stream is over, and End() tells how. Only a complete read gets
            // a digest; either way the stream is not put into still and so drops out of the
            // rounds.
            if (got == 0) {
                HashedPart result;
                result.end = reads[j].End();
                result.error = reads[j].Error();
                if (result.end == ReadEnd::Complete) {
                    kelvoy::Md5LaneDigest(states[j], result.digest);
                    const unsigned char *expected = streams_[static_cast<size_t>(mine[j])].expected;
                    if (expected && std::memcmp(expected, result.digest, sizeof result.digest) != 0) {
                        // Not published yet, so a WaitFor on this stream keeps blocking until the
                        // confirmation below has run.
                        mismatched.emplace_back(mine[j], result);
                        continue;
                    }
                }
                Publish(mine[j], result);
                continue;
            }
            spans[lanes] = {reinterpret_cast<const unsigned char *>(buffer), static_cast<size_t>(got)};
            streamOfLane[lanes] = j;
            group.Load(lanes, states[j]);
            ++lanes;
            still.push_back(j);
        }
        group.Update(spans);
        // Summed over the round, so the mutex is taken once and not once per lane.
        std::int64_t bytes = 0;
        for (int lane = 0; lane < lanes; ++lane) {
            states[streamOfLane[lane]] = group.Save(lane);
            bytes += static_cast<std::int64_t>(spans[lane].size);
        }
        if (bytes > 0)
            AddHashed(bytes);
        active.swap(still);
    }
    for (auto &entry : mismatched) {
        Confirm(entry.first, entry.second);
        Publish(entry.first, entry.second);
    }
}

ReadEnd EditionHashing::HashWithSystemMd5(const HashStream &stream, std::vector<char> &buffer, bool counted,
                                          unsigned char (&digest)[16], std::string &error)
{
    PartRead read(*stream.file, stream.size);
    Md5Digest md5;
    for (;;) {
        // PartRead is given only stop_, so a stop through abandon_ has to be passed on by Stop().
        if (Stopping()) {
            read.Stop();
            break;
        }
        const std::int64_t got = read.Next(buffer.data(), kTogetherReadSize, stop_);
        if (got == 0)
            break;
        md5.Add(buffer.data(), static_cast<size_t>(got));
        if (counted)
            AddHashed(got);
    }
    error = read.Error();
    // A digest that cannot be finished turns a complete read into a failure, so the caller never
    // takes digest as valid then.
    if (read.End() == ReadEnd::Complete && !md5.Finish(digest)) {
        error = "md5 failed";
        return ReadEnd::Failed;
    }
    return read.End();
}

// Fills only the confirmed fields, leaving the lanes digest and its end in place beside them. The
// bytes are not counted again, as the lanes have already added them to the progress.
void EditionHashing::Confirm(int i, HashedPart &result)
{
    const HashStream &stream = streams_[static_cast<size_t>(i)];
    result.confirmed = true;
    if (!stream.file->Rewind()) {
        result.confirmedEnd = ReadEnd::Failed;
        result.confirmedError = stream.file->Error();
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(kTogetherReadSize));
    result.confirmedEnd = HashWithSystemMd5(stream, buffer, false, result.confirmedDigest, result.confirmedError);
}

void EditionHashing::HashOneByOne(std::vector<int> mine)
{
    std::vector<char> buffer(static_cast<size_t>(kTogetherReadSize));
    // A stop does not leave this loop: each remaining stream ends before its first read and is
    // still published, so WaitFor gets an answer for it.
    for (int i : mine) {
        HashedPart result;
        result.end = HashWithSystemMd5(streams_[static_cast<size_t>(i)], buffer, true, result.digest, result.error);
        Publish(i, result);
    }
}
