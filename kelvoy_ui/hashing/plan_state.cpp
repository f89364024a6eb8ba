// The mode of an edition's hashing and its changes.
#include "plan_state.h"

namespace kelvoy {

bool PlanState::Change(PlanMode from, PlanMode to)
{
    return mode_.compare_exchange_strong(from, to);
}

bool PlanState::Decide(bool together)
{
    return Change(PlanMode::Measuring, together ? PlanMode::Together : PlanMode::AloneUntilMeasured);
}

bool PlanState::GoTogether()
{
    return Change(PlanMode::AloneUntilMeasured, PlanMode::Together);
}

bool PlanState::GoBack()
{
    return Change(PlanMode::Together, PlanMode::AloneForGood);
}

} // namespace kelvoy
