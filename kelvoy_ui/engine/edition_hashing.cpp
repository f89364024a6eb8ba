// The parts of one edition hashed together on a few threads.
#include "edition_hashing.h"

#include <algorithm>

#include "md5_digest.h"
#include "storage_media.h"

namespace {

// Fewer lanes than this in a group go through the scalar code (Md5LaneGroup),
// slower than the system's MD5: such threads use that instead.
constexpr int kFewestLanes = 3;

} // namespace

std::string HashPlan::LanesName() const
{
    return std::string(kelvoy::Md5KernelName(kelvoy::Md5LaneGroup(kernel).Kernel())) + " x" + std::to_string(kelvoy::Md5LaneGroup::kLanes);
}

std::string HashPlan::Name() const
{
    if (threads == 0)
        return "system md5, one part at a time";
    const std::string on = " on " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    return (lanes ? LanesName() : std::string("system md5")) + on;
}

HashPlan PlanHashing(const std::string &folder, int parts, std::string &why)
{
    return PlanHashing(parts < 2 ? kelvoy::SeekCost::Unknown : kelvoy::SeekCostOf(folder), parts, why);
}

HashPlan PlanHashing(kelvoy::SeekCost cost, int parts, std::string &why)
{
    why.clear();
    if (parts < 2) {
        why = parts == 0 ? "no part of the catalogue's size" : "one part of the catalogue's size";
        return HashPlan::OneAtATime();
    }
    switch (cost) {
    case kelvoy::SeekCost::High:
        why = "a rotational disk or a network share holds it";
        return HashPlan::OneAtATime();
    case kelvoy::SeekCost::Unknown:
        why = "the system cannot say what storage holds it";
        return HashPlan::OneAtATime();
    case kelvoy::SeekCost::Low:
        break;
    }
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const kelvoy::Md5Kernel kernel = kelvoy::BestMd5Kernel();
    if (kernel != kelvoy::Md5Kernel::Scalar && parts >= kFewestLanes)
        return HashPlan::Lanes(std::min(cores, parts / kFewestLanes), kernel);
    return HashPlan::Threads(std::min(cores, parts));
}

EditionHashing::EditionHashing(std::vector<HashStream> streams, const HashPlan &plan, const std::atomic<bool> &stop)
    : streams_(std::move(streams)), plan_(plan), stop_(stop), results_(streams_.size())
{
    const int count = static_cast<int>(streams_.size());
    const int threads = std::min(std::max(plan_.threads, 1), std::max(count, 1));
    std::vector<std::vector<int>> shares(static_cast<size_t>(threads));
    for (int i = 0; i < count; ++i)
        shares[static_cast<size_t>(i % threads)].push_back(i);
    for (std::vector<int> &mine : shares) {
        if (mine.empty())
            continue;
        if (plan_.lanes)
            threads_.emplace_back(&EditionHashing::HashInLanes, this, std::move(mine));
        else
            threads_.emplace_back(&EditionHashing::HashOneByOne, this, std::move(mine));
    }
}

EditionHashing::~EditionHashing()
{
    abandon_.store(true);
    for (std::thread &thread : threads_)
        thread.join();
}

const StreamResult &EditionHashing::WaitFor(int i, const std::function<void(std::int64_t)> &hashed)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (hashed_ != reported_) {
            reported_ = hashed_;
            const std::int64_t now = reported_;
            lock.unlock();
            hashed(now);
            lock.lock();
            continue;
        }
        if (results_[static_cast<size_t>(i)].end != StreamEnd::Pending)
            return results_[static_cast<size_t>(i)];
        changed_.wait(lock);
    }
}

std::int64_t EditionHashing::ReadBlock(int i, std::int64_t done, char *buffer, StreamResult &result)
{
    const HashStream &stream = streams_[static_cast<size_t>(i)];
    // One byte past the expected size is asked for, so a longer file shows.
    const std::int64_t got = stream.file->Read(buffer, std::min(kBlockSize, stream.size - done + 1));
    if (got < 0) {
        result.end = StreamEnd::Failed;
        result.error = stream.file->Error();
    } else if (got == 0) {
        result.end = done == stream.size ? StreamEnd::Complete : StreamEnd::Shorter;
    } else if (done + got > stream.size) {
        result.end = StreamEnd::Longer;
    } else {
        // No read-ahead hint here: with several files read at once it took
        // the system's own read-ahead away and slowed a fast disk by a third;
        // the one-part path, which reads a single file, keeps it.
        return got;
    }
    return -1;
}

void EditionHashing::Publish(int i, const StreamResult &result)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[static_cast<size_t>(i)] = result;
    }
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
// stream after the round.
void EditionHashing::HashInLanes(std::vector<int> mine)
{
    constexpr int kLanes = kelvoy::Md5LaneGroup::kLanes;
    kelvoy::Md5LaneGroup group(plan_.kernel);
    std::vector<kelvoy::Md5LaneState> states(mine.size(), kelvoy::Md5LaneStart());
    std::vector<std::int64_t> done(mine.size(), 0);
    std::vector<char> buffers(static_cast<size_t>(kLanes * kBlockSize));
    std::vector<size_t> active(mine.size());
    for (size_t j = 0; j < active.size(); ++j)
        active[j] = j;

    while (!active.empty()) {
        if (Stopping()) {
            StreamResult stopped;
            stopped.end = StreamEnd::Stopped;
            for (size_t j : active)
                Publish(mine[j], stopped);
            return;
        }
        std::stable_sort(active.begin(), active.end(), [&](size_t a, size_t b) { return done[a] < done[b]; });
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
            char *buffer = buffers.data() + lanes * kBlockSize;
            StreamResult result;
            const std::int64_t got = ReadBlock(mine[j], done[j], buffer, result);
            if (got < 0) {
                if (result.end == StreamEnd::Complete)
                    kelvoy::Md5LaneDigest(states[j], result.digest);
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
        std::int64_t bytes = 0;
        for (int lane = 0; lane < lanes; ++lane) {
            const size_t j = streamOfLane[lane];
            states[j] = group.Save(lane);
            done[j] += static_cast<std::int64_t>(spans[lane].size);
            bytes += static_cast<std::int64_t>(spans[lane].size);
        }
        if (bytes > 0)
            AddHashed(bytes);
        active.swap(still);
    }
}

void EditionHashing::HashOneByOne(std::vector<int> mine)
{
    std::vector<char> buffer(static_cast<size_t>(kBlockSize));
    for (int i : mine) {
        Md5Digest md5;
        StreamResult result;
        std::int64_t done = 0;
        while (result.end == StreamEnd::Pending) {
            if (Stopping()) {
                result.end = StreamEnd::Stopped;
                break;
            }
            const std::int64_t got = ReadBlock(i, done, buffer.data(), result);
            if (got < 0)
                break;
            md5.Add(buffer.data(), static_cast<std::size_t>(got));
            done += got;
            AddHashed(got);
        }
        if (result.end == StreamEnd::Complete) {
            if (!md5.Finish(result.digest)) {
                result.end = StreamEnd::Failed;
                result.error = "md5 failed";
            }
        }
        Publish(i, result);
    }
}
