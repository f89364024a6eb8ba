// The parts of one edition hashed together on a few threads.
#include "edition_hashing.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace kelvoy {

namespace {

// The buffer of a thread reading one stream at a time with the system's MD5:
// a block of a part read alone or of one read together, the larger.
std::vector<char> SystemMd5Buffer()
{
    // ReadIntoSystemMd5 can change its block size in the middle of a part, so one buffer has to
    // hold either size.
    return std::vector<char>(static_cast<size_t>(std::max(AloneReadSize(), kTogetherReadSize)));
}

// A steady clock, so a change of the system time can't distort a measure. Just differences between
// two calls mean anything.
double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Measuring needs a stream 0, so an empty list starts as Together, and it then starts no thread.
// The threads use the members as soon as they start, which is why they are started in the body,
// after the initialisers have run.
EditionHashing::EditionHashing(std::vector<HashStream> streams, const HashPlan &plan, const std::atomic<bool> &stop)
    : streams_(std::move(streams)), plan_(plan), stop_(stop),
      state_(plan_.measured && !streams_.empty() ? PlanMode::Measuring : PlanMode::Together), results_(streams_.size())
{
    const int count = static_cast<int>(streams_.size());
    // At least one share and no more shares than streams: a plan of 4 threads with 2 streams gives
    // 2.
    const int threads = std::min(std::max(plan_.threads, 1), std::max(count, 1));
    std::vector<std::vector<int>> shares(static_cast<size_t>(threads));
    // Dealt in turn: five streams on two threads give {0, 2, 4} and {1, 3}. Shares are thus
    // ascending and the first begins with stream 0. MeasureFirst and the waiting for turns depend
    // on both.
    for (int i = 0; i < count; ++i)
        shares[static_cast<size_t>(i % threads)].push_back(i);
    const bool measured = state_.Mode() == PlanMode::Measuring;
    try {
        for (size_t t = 0; t < shares.size(); ++t) {
            if (!shares[t].empty())
                threads_.emplace_back(&EditionHashing::Run, this, std::move(shares[t]), measured && t == 0);
        }
    } catch (const std::system_error &error) {
        startError_ = error.what();
        // Started() tests for an empty text, so a failure without a message needs one of its own.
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
    // abandon_ is this object's own stop, apart from the caller's flag. It has to be set before
    // the notify and the joins, or a waiting thread would go back to sleep and the join would not
    // return. Clearing threads_ makes a second call, from the destructor after a failed start,
    // harmless.
    abandon_.store(true);
    {
        // Taken so that no waiter can miss the flag between its test and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
    for (std::thread &thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    threads_.clear();
}

// Serves plan changes first, then progress, then the result, and begins again after each callback
// because the state may have moved while the lock was released. A result is therefore returned
// after the bytes counted so far have been reported. The stop flags are not tested here: the wait
// ends because the hashing threads publish an end for stopped streams too.
const HashedPart &EditionHashing::WaitFor(int i, const std::function<void(std::int64_t)> &hashed,
                                          const std::function<void(const std::string &)> &planChanged)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!changes_.empty()) {
            // Swapped out under the lock so the callbacks run without it and the hashing threads
            // can go on publishing.
            std::vector<std::string> changes;
            changes.swap(changes_);
            lock.unlock();
            if (planChanged) {
                for (const std::string &change : changes)
                    planChanged(change);
            }
            lock.lock();
            continue;
        }
        if (hashed_ != reported_) {
            reported_ = hashed_;
            const std::int64_t now = reported_;
            // The watch is sampled here alone, when the byte count has grown, so it advances while
            // the checking thread is inside WaitFor. Going back queues a line that the next pass
            // of this loop hands to planChanged.
            if (watch_ && state_.Mode() == PlanMode::Together && watch_->Sample(Seconds(), now)) {
                state_.GoBack();
                changes_.push_back("together read " + watch_->Figures() + ": one part at a time for the rest");
                changed_.notify_all();
            }
            lock.unlock();
            // Called without a test for an empty function, unlike planChanged, so the caller must
            // pass a callable.
            hashed(now);
            lock.lock();
            continue;
        }
        // The reference stays valid after the lock is released because results_ keeps its size for
        // the life of the object.
        if (results_[static_cast<size_t>(i)].first.end != ReadEnd::Pending)
            return results_[static_cast<size_t>(i)];
        changed_.wait(lock);
    }
}

void EditionHashing::Publish(int i, const HashedPart &result)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[static_cast<size_t>(i)] = result;
    }
    // Waiters for a result, for a turn and for a verdict share this one condition variable. Waking
    // a single one could pick a thread whose condition has not changed, so all are woken.
    changed_.notify_all();
}

void EditionHashing::PublishStopped(const std::vector<int> &streams)
{
    HashedPart stopped;
    stopped.first.end = ReadEnd::Stopped;
    for (int i : streams)
        Publish(i, stopped);
}

bool EditionHashing::Differs(int i, const HashedPart &result) const
{
    // Without an expected digest nothing can differ, and a digest from the system's MD5 is final,
    // so neither leads to a second read.
    const std::optional<Md5Bytes> &expected = streams_[static_cast<size_t>(i)].expected;
    return result.lanes && result.first.end == ReadEnd::Complete && expected && result.first.digest != expected;
}

void EditionHashing::AddHashed(std::int64_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hashed_ += bytes;
    }
    changed_.notify_all();
}

// A true answer can also mean that the parts are no longer read one at a time, so a caller that
// cares tests the state again.
bool EditionHashing::WaitForTurn(int i)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (Stopping())
            return false;
        if (!state_.Alone())
            return true;
        // With streams 0 and 1 ended and 2 pending, stream 2 gets its turn and stream 3 waits.
        // Publishing a result is what passes the turn on.
        int lowest = 0;
        while (lowest < i && results_[static_cast<size_t>(lowest)].first.end != ReadEnd::Pending)
            ++lowest;
        if (lowest == i)
            return true;
        changed_.wait(lock);
    }
}

bool EditionHashing::WaitForVerdict()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this]() { return state_.Mode() != PlanMode::Measuring || Stopping(); });
    // False means stopped before any verdict. With a verdict and a stop together it is true, and
    // the thread meets the stop in its own loop.
    return state_.Mode() != PlanMode::Measuring;
}

void EditionHashing::Run(std::vector<int> mine, bool measures)
{
    // A block or the lanes' buffers that cannot be had end this thread's
    // unfinished streams as failed reads, which the checking thread keeps,
    // instead of the process.
    try {
        // HashShare takes its list by value, so its erase and moves leave this one whole for the
        // handler below.
        HashShare(mine, measures);
    } catch (const std::exception &error) {
        const std::string what = dynamic_cast<const std::bad_alloc *>(&error) ? "out of memory" : error.what();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (measures)
                state_.Decide(true); // the others waited for this measure: they go on as planned
            for (int i : mine) {
                HashedPart &result = results_[static_cast<size_t>(i)];
                // Streams already published keep their results, which WaitFor may have handed out.
                if (result.first.end != ReadEnd::Pending)
                    continue;
                result = HashedPart();
                result.first.end = ReadEnd::Failed;
                result.first.error = "its hashing thread failed: " + what;
            }
        }
        changed_.notify_all();
    }
}

void EditionHashing::HashShare(std::vector<int> mine, bool measures)
{
    if (measures) {
        // False means stream 0 is already published, so it leaves the share, where it is the first
        // entry. True leaves it in, to be hashed from its first byte with the rest.
        if (!MeasureFirst())
            mine.erase(mine.begin());
    } else if (plan_.measured && !WaitForVerdict()) {
        PublishStopped(mine);
        return;
    }
    if (plan_.lanes)
        HashInLanes(std::move(mine));
    else
        HashOneByOne(std::move(mine));
}

bool EditionHashing::MeasureFirst()
{
    const HashStream &stream = streams_.front();
    std::vector<char> buffer = SystemMd5Buffer();
    PartRead read(*stream.file, stream.size);
    Md5Digest md5;
    AloneMeasure measure;
    const ReadEnd end = ReadIntoSystemMd5(0, read, md5, buffer, MeasuringRead(measure));
    if (end == ReadEnd::Stopped) {
        {
            // The others waited for this measure: they go on as planned and see the stop.
            std::lock_guard<std::mutex> lock(mutex_);
            state_.Decide(true);
        }
        // The notify in Publish also wakes the threads waiting for the verdict set just above.
        Publish(0, Finish(Digested(read, end, md5)));
        return false;
    }
    // Forces a verdict for a part that ended or failed before either limit. When the measure had
    // already decided, the same sums give the same answer.
    const bool together = measure.Decide(true) == AloneMeasure::Verdict::Together;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.Decide(together))
            DecidedLocked(together, measure, "measured ");
    }
    changed_.notify_all();

    // The measured bytes have not been added to the progress yet, so starting over does not count
    // them twice.
    if (together && end == ReadEnd::Pending) {
        // The measured bytes are hashed again with the others.
        if (!stream.file->Rewind()) {
            HashedPart failed;
            failed.first.end = ReadEnd::Failed;
            failed.first.error = stream.file->Error();
            Publish(0, failed);
            return false;
        }
        return true;
    }
    // One at a time, or the part ended while measured: it goes on alone.
    AddHashed(measure.Bytes());
    // The same read and MD5 state carry on from the last measured block, so nothing is read twice.
    ReadEnd last = end;
    if (last == ReadEnd::Pending)
        last = ReadIntoSystemMd5(0, read, md5, buffer, OwnRead());
    Publish(0, Finish(Digested(read, last, md5)));
    return false;
}

HashedPart EditionHashing::Finish(PartDigest read)
{
    HashedPart result;
    result.first = std::move(read);
    // Keeps the rule that a Complete result of the system's MD5 has a digest.
    if (result.first.end == ReadEnd::Complete && !result.first.digest) {
        result.first.end = ReadEnd::Failed;
        result.first.error = "md5 failed";
    }
    return result;
}

void EditionHashing::EndInLanes(LaneStream &stream, bool defer)
{
    HashedPart result;
    result.first.end = stream.read.End();
    result.first.error = stream.read.Error();
    // A stopped or failed stream gets no digest, since its lane state covers just the bytes read
    // so far.
    if (result.first.end == ReadEnd::Complete) {
        result.lanes = true;
        unsigned char digest[16];
        Md5LaneDigest(stream.state, digest);
        result.first.digest.emplace();
        std::copy(digest, digest + 16, result.first.digest->begin());
    }
    if (Differs(stream.index, result)) {
        if (defer) {
            // Not published yet: the stream stays Pending and WaitFor keeps waiting for it, so
            // each way out of the lanes has to confirm it or publish it as stopped.
            stream.mismatched = std::move(result);
            return;
        }
        ConfirmMismatch(stream.index, result);
    }
    Publish(stream.index, result);
}

// Needs stream.mismatched to be set. The reset matters because an optional that was moved from
// still holds a value, and a later pass over the share would confirm and publish the stream again.
void EditionHashing::ConfirmDeferred(LaneStream &stream)
{
    HashedPart result = std::move(*stream.mismatched);
    stream.mismatched.reset();
    ConfirmMismatch(stream.index, result);
    Publish(stream.index, result);
}

// Each round gives the lanes the streams furthest behind, one block each, so
// more streams than lanes move on evenly; a lane's state goes back to its
// stream after the round. No read-ahead hint: with several files read at
// once it took the system's own read-ahead away and slowed a fast disk by a
// third.
void EditionHashing::HashInLanes(std::vector<int> mine)
{
    constexpr int kLanes = Md5LaneGroup::kLanes;
    Md5LaneGroup group(plan_.kernel);
    std::vector<LaneStream> share;
    share.reserve(mine.size());
    for (int i : mine) {
        const HashStream &stream = streams_[static_cast<size_t>(i)];
        share.push_back({i, PartRead(*stream.file, stream.size), Md5LaneStart(), std::nullopt});
    }
    std::vector<char> buffers(static_cast<size_t>(kLanes * kTogetherReadSize));
    // These point into share, which must not grow from here on.
    std::vector<LaneStream *> active;
    for (LaneStream &stream : share)
        active.push_back(&stream);
    while (!active.empty()) {
        if (Stopping()) {
            std::vector<int> left;
            for (const LaneStream *stream : active)
                left.push_back(stream->index);
            // Streams kept for confirmation have left active but are still Pending, so they are
            // ended here as well.
            for (const LaneStream &stream : share) {
                if (stream.mismatched)
                    left.push_back(stream.index);
            }
            PublishStopped(left);
            return;
        }
        if (state_.Alone()) {
            // Together again after a later measure: the rest back in the lanes.
            active = HashInTurns(share, active);
            // An empty list, returned when the turns are finished or stopped, ends the loop.
            continue;
        }
        // Streams with equal progress keep their order, so the first round takes the lowest of the
        // share.
        std::stable_sort(active.begin(), active.end(),
                         [](const LaneStream *a, const LaneStream *b) { return a->read.Done() < b->read.Done(); });
        Md5Span spans[kLanes];
        LaneStream *streamOfLane[kLanes] = {};
        int lanes = 0;
        std::vector<LaneStream *> still;
        for (size_t k = 0; k < active.size(); ++k) {
            LaneStream &stream = *active[k];
            if (k >= static_cast<size_t>(kLanes)) {
                still.push_back(&stream);
                continue;
            }
            // Indexed by lane and not by k, so loaded lanes have no gaps: if the first stream has
            // ended, the second one takes lane 0.
            char *buffer = buffers.data() + lanes * kTogetherReadSize;
            const std::int64_t got = stream.read.Next(buffer, kTogetherReadSize, stop_);
            // Zero covers a complete, failed or stopped read; EndInLanes asks the read which it
            // was. The stream is not added to still and so leaves the rounds.
            if (got == 0) {
                EndInLanes(stream, true);
                continue;
            }
            spans[lanes] = {reinterpret_cast<const unsigned char *>(buffer), static_cast<size_t>(got)};
            streamOfLane[lanes] = &stream;
            group.Load(lanes, stream.state);
            ++lanes;
            still.push_back(&stream);
        }
        group.Update(spans);
        // Summed over the lanes so the lock is taken and the waiters are woken once a round.
        std::int64_t bytes = 0;
        for (int lane = 0; lane < lanes; ++lane) {
            streamOfLane[lane]->state = group.Save(lane);
            bytes += static_cast<std::int64_t>(spans[lane].size);
        }
        if (bytes > 0)
            AddHashed(bytes);
        active.swap(still);
    }
    // One at a time, the kept mismatches are confirmed at their turns. Whatever HashInTurns leaves
    // because the plan turned together is confirmed by the loop below.
    if (state_.Alone())
        HashInTurns(share, {});
    for (LaneStream &stream : share) {
        if (stream.mismatched)
            ConfirmDeferred(stream);
    }
}

std::vector<EditionHashing::LaneStream *> EditionHashing::HashInTurns(std::vector<LaneStream> &share,
                                                                      const std::vector<LaneStream *> &left)
{
    std::vector<LaneStream *> order = left;
    for (LaneStream &stream : share) {
        if (stream.mismatched)
            order.push_back(&stream);
    }
    // WaitForTurn waits for all lower streams, including this thread's own. With 4 left in the
    // lanes and 2 waiting for confirmation, taking 4 first would make the thread wait for itself
    // forever.
    std::sort(order.begin(), order.end(), [](const LaneStream *a, const LaneStream *b) { return a->index < b->index; });
    Md5LaneGroup group(plan_.kernel);
    std::vector<char> buffer = SystemMd5Buffer();
    for (size_t n = 0; n < order.size(); ++n) {
        LaneStream &stream = *order[n];
        const int i = stream.index;
        if (!WaitForTurn(i)) {
            std::vector<int> stopped;
            for (size_t m = n; m < order.size(); ++m)
                stopped.push_back(order[m]->index);
            PublishStopped(stopped);
            // Just published as stopped, so the caller must not find them and confirm them
            // afterwards.
            for (LaneStream &other : share)
                other.mismatched.reset();
            return {};
        }
        // The plan may have turned together during the wait. Streams waiting for confirmation are
        // left out of rest because their lanes reading is over; the share still holds them for the
        // end of HashInLanes.
        if (!state_.Alone()) {
            std::vector<LaneStream *> rest;
            for (size_t m = n; m < order.size(); ++m) {
                if (!order[m]->mismatched)
                    rest.push_back(order[m]);
            }
            return rest;
        }
        if (stream.mismatched) {
            ConfirmDeferred(stream);
            continue;
        }
        PartRead &read = stream.read;
        if (read.Done() == 0) {
            // Not begun in the lanes: the system's MD5, as a part alone.
            Md5Digest md5;
            Publish(i, Finish(Digested(read, ReadIntoSystemMd5(i, read, md5, buffer, OwnRead()), md5)));
            continue;
        }
        // Begun in the lanes: on in one lane, from its state.
        for (;;) {
            // Next is given the caller's flag alone, so the destructor's abandon_ has to be tested
            // here. EndInLanes takes the ending from the read, hence the Stop before leaving.
            if (Stopping()) {
                read.Stop();
                break;
            }
            const std::int64_t got = read.Next(buffer.data(), AloneReadSize(), stop_);
            if (got == 0)
                break;
            read.HintAhead();
            Md5Span spans[Md5LaneGroup::kLanes];
            spans[0] = {reinterpret_cast<const unsigned char *>(buffer.data()), static_cast<size_t>(got)};
            group.Load(0, stream.state);
            group.Update(spans);
            stream.state = group.Save(0);
            AddHashed(got);
        }
        // Confirmed at once, while the stream still has its turn, because publishing lets the next
        // one start.
        EndInLanes(stream, false);
    }
    return {};
}

ReadEnd EditionHashing::ReadIntoSystemMd5(int i, PartRead &read, Md5Digest &md5, std::vector<char> &buffer,
                                          SystemRead how)
{
    // buffer is SystemMd5Buffer()'s. A part begun alone while one at a time
    // stands by a measure is measured too: the disk may keep up after all.
    AloneMeasure later;
    AloneMeasure *const measure = how.first;
    AloneMeasure *timing = measure;
    // A later measure has to begin at the part's first byte and is taken for a stream's own read,
    // not for a confirmation.
    if (!timing && how.inTurn && read.Done() == 0 && state_.Mode() == PlanMode::AloneUntilMeasured)
        timing = &later;
    bool alone = timing || state_.Alone();
    for (;;) {
        if (Stopping()) {
            read.Stop();
            break;
        }
        // Tested before each block because the plan can go back in the middle of a part, which
        // then pauses until the lower streams have ended. Once a stream is the lowest it stays so
        // until it is published.
        if (state_.Alone() && how.inTurn && !WaitForTurn(i)) {
            read.Stop();
            break;
        }
        // Stays set for the rest of the part, even if the plan turns together meanwhile.
        alone = alone || state_.Alone();
        // Taken after the wait for the turn, so that wait does not count as slow reading. The hint
        // ahead falls before the second reading of the clock and counts as reading.
        const double began = timing ? Seconds() : 0;
        const std::int64_t got = read.Next(buffer.data(), alone ? AloneReadSize() : kTogetherReadSize, stop_);
        if (got == 0)
            break;
        if (alone)
            read.HintAhead();
        const double readDone = timing ? Seconds() : 0;
        md5.Add(buffer.data(), static_cast<size_t>(got));
        if (how.counted)
            AddHashed(got);
        if (timing) {
            timing->Add(got, readDone - began, Seconds() - readDone);
            const AloneMeasure::Verdict verdict = timing->Decide(false);
            if (verdict != AloneMeasure::Verdict::Undecided) {
                // The block just read is already in md5 and in the measure, so the caller can go
                // straight on from here or rewind.
                if (measure)
                    return ReadEnd::Pending;
                if (verdict == AloneMeasure::Verdict::Together)
                    GoTogether(later);
                // One measure per part: the remaining blocks are read untimed.
                timing = nullptr;
            }
        }
    }
    // A part shorter than a measure is one all the same.
    if (timing && !measure && read.End() == ReadEnd::Complete &&
        timing->Decide(true) == AloneMeasure::Verdict::Together)
        GoTogether(later);
    return read.End();
}

void EditionHashing::GoTogether(const AloneMeasure &measure)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // False means the state did not change, so the watch and the log stay as they are.
        if (!state_.GoTogether())
            return;
        DecidedLocked(true, measure, "measured again ");
    }
    changed_.notify_all();
}

void EditionHashing::DecidedLocked(bool together, const AloneMeasure &measure, const char *what)
{
    // A fresh watch starts with an empty window and compares with the rate of this measure, not of
    // an earlier one.
    if (together)
        watch_ = std::make_unique<TogetherWatch>(measure.AloneRate());
    changes_.push_back(what + measure.Figures() + ": " +
                       (together ? plan_.Hashing() : std::string("one part at a time")));
}

HashedPart EditionHashing::HashWithSystemMd5(int i)
{
    const HashStream &stream = streams_[static_cast<size_t>(i)];
    std::vector<char> buffer = SystemMd5Buffer();
    PartRead read(*stream.file, stream.size);
    Md5Digest md5;
    return Finish(Digested(read, ReadIntoSystemMd5(i, read, md5, buffer, OwnRead()), md5));
}

void EditionHashing::ConfirmMismatch(int i, HashedPart &result)
{
    const HashStream &stream = streams_[static_cast<size_t>(i)];
    // The lanes digest stays in result.first, and the outcome of the second read is put beside it.
    result.confirmation = Finish(Confirm(*stream.file, stream.size, [this, i](PartRead &read, Md5Digest &md5) {
                              std::vector<char> buffer = SystemMd5Buffer();
                              return ReadIntoSystemMd5(i, read, md5, buffer, ConfirmingRead());
                          })).first;
}

void EditionHashing::HashOneByOne(std::vector<int> mine)
{
    // Relies on the ascending share: one at a time, a higher stream placed first would wait for a
    // lower one of the same thread. After a stop the remaining streams still pass through here and
    // are published without a block being read.
    for (int i : mine)
        Publish(i, HashWithSystemMd5(i));
}

} // namespace kelvoy
