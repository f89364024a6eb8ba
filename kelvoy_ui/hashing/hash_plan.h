#pragma once

// How the archive parts of one edition are to be hashed: the plan made from
// the storage's seek cost and the number of parts, and the support switch
// that overrides it. Functions of their inputs, of the CPU (its cores and
// MD5 kernel) and, for the folder's plan, of the storage under it; any
// thread.

#include <string>

#include "md5_lanes.h"
#include "storage_media.h"

namespace kelvoy {

// How the parts of an edition are hashed, and why.
struct HashPlan {
    // 0: one part at a time on the checking thread with the system's MD5, as
    // a rotational disk or a network share needs; else this many threads.
    int threads = 0;
    // Each thread hashes its parts together in the lanes of one Md5LaneGroup
    // of this kernel, the one the CPU really runs; false: one system MD5
    // stream after another.
    bool lanes = false;
    Md5Kernel kernel = Md5Kernel::Scalar;
    // Why this plan, for the log; empty where it needs no reason.
    std::string why;
    // Where the storage says it seeks or cannot say: the first part is hashed
    // alone with the system's MD5 while the reads and the hashing are timed
    // (AloneMeasure); the parts are then hashed together as above when the
    // disk outruns that one stream, else one at a time; and together goes
    // back to one at a time when its reads fall behind (TogetherWatch).
    bool measured = false;

    static HashPlan OneAtATime(std::string why = std::string());
    static HashPlan Threads(int threads, std::string why = std::string());
    static HashPlan Lanes(int threads, Md5Kernel kernel, std::string why = std::string());
    // `together`, started only once the first part has shown the disk keeps up.
    static HashPlan Measured(HashPlan together, std::string why);

    // For the log: "avx2 x8 on 2 threads", "system md5 on 2 threads",
    // "system md5, one part at a time: <why>", "measured on the first part:
    // avx2 x8 on 2 threads or one part at a time: <why>".
    std::string Name() const;
    // The plan's hashing without its reason: "avx2 x8 on 2 threads".
    std::string Hashing() const;
    // The name of the lanes' path alone ("avx512 x8"), for a digest it gave.
    std::string LanesName() const;
};

// The plan for `parts` parts opened to be hashed, on storage of that seek
// cost: one at a time for fewer than two; else min(cores, parts) threads, in
// lanes where the CPU has AVX2 and each thread has at least 3 parts, measured
// first where the storage says it seeks between files or cannot say.
HashPlan PlanHashing(SeekCost cost, int parts);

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

} // namespace kelvoy
