#pragma once

#include <memory>

#include "game_res_part_check.h"
#include "keep_awake.h"

class QWidget;

namespace kelvoy {

class TaskbarProgress;

// What a run shows and holds outside its window: the system kept from
// sleeping from the worker's start to its end (Windows: the thread's
// execution state; Linux: logind's sleep inhibitor, when there is a system
// bus with logind on it, asked for without waiting for the bus), and on
// Windows the progress on the window's
// taskbar button, red once a part could not be read or removed, until the
// completion box is dismissed or the window closes. Whatever the system
// refuses is logged and changes nothing else. GUI thread only: the Windows
// execution state belongs to the thread that sets it.
class RunIndicators {
public:
    RunIndicators();
    // Releases and clears whatever is still held or shown.
    ~RunIndicators();

    // The worker is about to start; window is the top-level window whose
    // taskbar button shows the progress.
    void Begin(QWidget *window);
    // The progress bar shows value.
    void Progress(int value);
    // A part was decided: one that could not be read or removed turns the
    // taskbar's progress red for the rest of the run.
    void PartDecided(PartOutcome outcome);
    // The worker has ended: the system may sleep again. The taskbar keeps
    // the run's last value until Dismissed.
    void End();
    // The completion box was dismissed, or the window closes: ends the run
    // if it has not ended, and takes the progress off the taskbar.
    void Dismissed();

    RunIndicators(const RunIndicators &) = delete;
    RunIndicators &operator=(const RunIndicators &) = delete;

private:
    void TakeSleepBlock();
    void ReleaseSleepBlock();
    // Logs a refused taskbar call, once a run.
    void Taskbar(bool done);

    enum class Stage { Idle, Running, Ended };
    Stage stage_ = Stage::Idle;
    KeepAwake awake_;
    // logind's inhibitor where the build has one; empty elsewhere.
    struct Logind;
    std::unique_ptr<Logind> logind_;
    std::unique_ptr<TaskbarProgress> taskbar_;
    int shown_ = -1;      // the value on the taskbar
    bool failed_ = false; // a part could not be read or removed
    bool refusalLogged_ = false;
};

} // namespace kelvoy
