#pragma once

namespace kelvoy {

// The run's fixed texts: the pane's and the log's lines that users, their
// support and their tools read. Each stays exactly as it stands, blanks at
// either end included; a new line of the tool's own goes beside them, never
// in place of one. The tests compare against their own copies of these,
// never against this file.

namespace runtext {

// The worker's stages, %1 the tag kRepairTag.
constexpr const char *kRepairTag = "[repair]";
constexpr const char *kPrepare = "%1prepare...";
constexpr const char *kScanLauncherInfo = "%1scan launcher info...";
constexpr const char *kScanGameInfo = "%1scan game info...";
constexpr const char *kFinished = "%1finished";

// A launcher candidate's line: kRepairTag, its name, then kInvalid, or
// kValid followed by what its data says (the four below).
constexpr const char *kValid = " valid, ";
constexpr const char *kInvalid = " invalid";
constexpr const char *kDataNotExist = "launcher data not exist";
constexpr const char *kDataEmpty = "launcher data empty";
constexpr const char *kGamePathNotExist = "launcher data game path not exist";
constexpr const char *kDataValid = "launcher data valid";

// A game's band: kGameTag and the game's name lead each of its lines.
constexpr const char *kGameTag = "[game info] ";
constexpr const char *kGameToCheck = " to check ...";
constexpr const char *kGameCheckFinished = " check finished";

// A part's lines, %1 the game's tag, %2 the part's name.
constexpr const char *kPartToBeChecked = "%1 %2 to be check ...";
constexpr const char *kPartWillProcess = "%1 will process %2"; // the log only
constexpr const char *kPartToCheckMd5 = "%1 %2  to check md5";
constexpr const char *kPartMissing = "%1 %2 not exist, not need to repair";
constexpr const char *kPartSizeDiffers = "%1 %2 size not match, not need to repair";
constexpr const char *kPartMatched = "%1 %2 md5 matched, not need to repair";
constexpr const char *kPartRemoved = "%1 %2 md5 not matched, repair success";
constexpr const char *kPartNotRepaired = "%1 %2 md5 not matched, repair failed";
constexpr const char *kPartVanished = "%1 %2 not exist. not need to repair";

// What RepairGameRes returns when it stops on the exit flag.
constexpr const char *kUserExit = " user request exit";

} // namespace runtext

} // namespace kelvoy
