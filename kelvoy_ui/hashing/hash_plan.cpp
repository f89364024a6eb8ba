// The plan for an edition's parts, and the switch that overrides it.
#include "hash_plan.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace kelvoy {

namespace {

// Fewer lanes than this in a group go through the scalar code (Md5LaneGroup),
// slower than the system's MD5: such threads use that instead.
constexpr int kFewestLanes = 3;

} // namespace

HashPlan HashPlan::OneAtATime(std::string why)
{
    HashPlan plan;
    plan.why = std::move(why);
    return plan;
}

// An empty why leaves the plan's name without a reason. The count must be at least 1, since 0 in
// threads stands for one part at a time.
HashPlan HashPlan::Threads(int threads, std::string why)
{
    HashPlan plan;
    plan.threads = threads;
    plan.why = std::move(why);
    return plan;
}

HashPlan HashPlan::Lanes(int threads, Md5Kernel kernel, std::string why)
{
    // Built on Threads, so both kinds of plan carry their count and reason alike and differ only
    // in lanes and kernel.
    HashPlan plan = Threads(threads, std::move(why));
    plan.lanes = true;
    // A group asked for a kernel the CPU lacks runs the best one below it.
    plan.kernel = Md5LaneGroup(kernel).Kernel();
    return plan;
}

std::string HashPlan::LanesName() const
{
    return std::string(Md5KernelName(kernel)) + " x" + std::to_string(Md5LaneGroup::kLanes);
}

// Keeps the threads, lanes and kernel of together and replaces its reason, so the log tells why
// the plan is measured.
HashPlan HashPlan::Measured(HashPlan together, std::string why)
{
    together.measured = true;
    together.why = std::move(why);
    return together;
}

std::string HashPlan::Hashing() const
{
    // Tested before lanes, because with no threads of its own the plan uses neither the lanes nor
    // a thread count.
    if (threads == 0)
        return "system md5, one part at a time";
    return (lanes ? LanesName() : std::string("system md5")) + " on " + std::to_string(threads) +
           (threads == 1 ? " thread" : " threads");
}

std::string HashPlan::Name() const
{
    std::string name = Hashing();
    if (measured)
        name = "measured on the first part: " + name + " or one part at a time";
    return why.empty() ? name : name + ": " + why;
}

HashPlan PlanHashing(SeekCost cost, int parts)
{
    // With 0 or 1 parts there is nothing to hash together, so the cost is not looked at. This also
    // keeps the thread counts below from coming out as 0.
    if (parts < 2)
        return HashPlan::OneAtATime(parts == 0 ? "no part of the catalogue's size"
                                               : "one part of the catalogue's size");
    // hardware_concurrency may return 0 when the count is unknown. Unless raised to 1, that would
    // give a plan of 0 threads, which means one part at a time.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const Md5Kernel kernel = BestMd5Kernel();
    // Lanes need a vector kernel and at least one full group of 3 parts. On 8 cores, 7 parts give
    // min(8, 7 / 3) = 2 threads in lanes, while 2 parts give 2 threads of system MD5. As parts is
    // at least 3 in the first case, the division never yields 0.
    const HashPlan together = kernel != Md5Kernel::Scalar && parts >= kFewestLanes
                                  ? HashPlan::Lanes(std::min(cores, parts / kFewestLanes), kernel)
                                  : HashPlan::Threads(std::min(cores, parts));
    // The cost decides only whether the plan must first prove itself by a measure; its threads and
    // lanes are the same for every cost.
    switch (cost) {
    case SeekCost::High:
        return HashPlan::Measured(together, "a rotational disk or a network share holds it");
    case SeekCost::Unknown:
        return HashPlan::Measured(together, "the system cannot say what storage holds it");
    case SeekCost::Low:
        break;
    }
    return together;
}

HashPlanSwitch ReadHashPlanSwitch(const std::string &value, std::string &warning)
{
    // Cleared first, so a caller that reuses the string does not see the warning of an earlier
    // value.
    warning.clear();
    if (value == "together")
        return HashPlanSwitch::Together;
    if (value == "one-at-a-time")
        return HashPlanSwitch::OneAtATime;
    // An unset or empty variable is the normal case and gives Auto without a warning. The match is
    // exact: "Together" with a capital is warned about and planned as auto.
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
        // Planned as for storage that does not seek, so the plan is never measured.
        HashPlan plan = PlanHashing(SeekCost::Low, parts);
        // With fewer than two parts the plan is still one at a time, and it keeps that reason, as
        // the switch did not decide it.
        if (plan.threads > 0)
            plan.why = std::string(kHashPlanVariable) + "=together";
        return plan;
    }
    case HashPlanSwitch::Auto:
        break;
    }
    // Below two parts the cost has no effect on the plan, so Unknown stands in and the storage is
    // not queried.
    return PlanHashing(parts < 2 ? SeekCost::Unknown : SeekCostOf(folder), parts);
}

} // namespace kelvoy
