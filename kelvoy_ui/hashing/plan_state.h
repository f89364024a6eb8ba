#pragma once

// The mode an edition's hashing is in, and the ways it may change. A plan
// that is not measured starts Together (with no watch, it stays so). A
// measured one starts Measuring; its measure decides Together or
// AloneUntilMeasured; AloneUntilMeasured goes Together when a part measured
// again shows the disk keeps up; Together goes back to AloneForGood when its
// reads fall behind. No way leads back to Measuring or to AloneUntilMeasured,
// so each change happens at most once.
//
// Thread: the mode is read from any thread without a lock, as one
// sequentially consistent atomic load, cheap enough between two blocks. A
// change is one compare-and-set, so of two racing changes only the one
// allowed from the mode it finds takes effect. A thread that tests the mode
// before it waits on a condition variable must make the changes with that
// variable's mutex held, or it may miss one (EditionHashing does).

#include <atomic>
#include <cstdint>

namespace kelvoy {

enum class PlanMode : std::uint8_t {
    // The first part is hashed alone and timed; the other threads wait.
    Measuring,
    // The parts are hashed together as the plan says.
    Together,
    // One part at a time by a measure's verdict: each part begun alone is
    // measured again.
    AloneUntilMeasured,
    // One part at a time for the rest of the edition.
    AloneForGood,
};

class PlanState {
public:
    explicit PlanState(PlanMode start) : mode_(start) {}

    PlanMode Mode() const { return mode_.load(); }
    // One part at a time, until measured again or for good.
    bool Alone() const
    {
        const PlanMode mode = mode_.load();
        return mode == PlanMode::AloneUntilMeasured || mode == PlanMode::AloneForGood;
    }

    // The changes: each takes effect only from the mode it names and returns
    // whether it did; where it did not, the mode is unchanged.

    // A measure's verdict: from Measuring only, to Together or
    // AloneUntilMeasured.
    bool Decide(bool together);
    // A part measured again showed the disk keeps up: from
    // AloneUntilMeasured only, to Together.
    bool GoTogether();
    // The reads together fell behind: from Together only, to AloneForGood.
    bool GoBack();

    PlanState(const PlanState &) = delete;
    PlanState &operator=(const PlanState &) = delete;

private:
    bool Change(PlanMode from, PlanMode to);

    std::atomic<PlanMode> mode_;
    static_assert(std::atomic<PlanMode>::is_always_lock_free, "the mode is read between blocks without a lock");
};

} // namespace kelvoy
