#pragma once

// Verification and repair of the games found: each game's archive parts are
// decided in catalogue order and each row reported. Functions of their
// inputs and a stop flag, on the calling thread (the worker's), which alone
// logs, reports and removes; an edition's parts may be hashed meanwhile on
// threads of an EditionHashing, which these functions end before they
// return. The stop flag is read before each row and after each chunk or
// block.

#include <atomic>
#include <functional>

#include <QList>
#include <QString>

#include "game_res_catalogue.h"
#include "hash_meter.h"
#include "hash_plan.h"
#include "launcher_info.h"
#include "part_record.h"
#include "progress_report.h"
#include "run_summary.h"

namespace kelvoy {

// Checks the parts of files in installDir, reporting from begin to end
// percent; gameTag starts each row's message. First finishes the removals an
// ended run left half-done there (FinishInterruptedRemovals), then opens the
// parts of the catalogue's size and hashes them as PlanHashing decides for
// the parts opened and the storage that holds them; logs what really runs
// (one part at a time when the hashing threads cannot start). Returns
// " user request exit" when stopped, else empty.
QString RepairGameRes(const QString &installDir, const GameResFileList &files, double begin, double end,
                      const QString &gameTag, const ProgressReport &report, const std::atomic<bool> &stop);

// As above, hashing as plan says. One part at a time: each row's slice of
// the band moves with its part's chunks. Together: the parts of the catalogue's
// size are opened first and hashed on the plan's threads while the rows are
// decided and reported here, still in catalogue order, with the same texts;
// the band then moves with the bytes hashed across all of them.
QString RepairGameRes(const QString &installDir, const GameResFileList &files, double begin, double end,
                      const QString &gameTag, const ProgressReport &report, const std::atomic<bool> &stop,
                      const HashPlan &plan);

// Checks every game against its edition's list in catalogue, in equal slices
// of 30 to 100 percent, and returns what became of each part decided. record,
// when given, says which parts an earlier run removed and gets each decision;
// meter, when given, follows the bytes hashed; decided, when given, gets
// each part's outcome as it is decided (never a stop's), on this thread.
QList<GameSummary> HandleAllGameInfo(const QList<GameInfo> &games, const GameResCatalogue &catalogue,
                                     const ProgressReport &report, const std::atomic<bool> &stop,
                                     PartRecord *record = nullptr, HashMeter *meter = nullptr,
                                     const std::function<void(PartOutcome outcome)> &decided = nullptr);

} // namespace kelvoy
