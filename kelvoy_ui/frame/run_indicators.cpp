/*
 * Keeps the system awake and mirrors progress on the taskbar while a run lasts. The stage goes
 * from Idle to Running in Begin, to Ended in End and back to Idle in Dismissed; calls that do not
 * fit the stage return early, so repeated or late ones change nothing. taskbar_ is set from Begin
 * until Dismissed, which is why the methods in between use it without a null check.
 */
#include "run_indicators.h"

#include <string>

#include <QWidget>

#include "log_line.h"
#include "taskbar_progress.h"
#ifdef KELVOY_LOGIND
#include "logind_sleep_block.h"
#endif

namespace kelvoy {

#ifdef KELVOY_LOGIND
struct RunIndicators::Logind {
    LogindSleepBlock block;
};
#else
// Still defined, since make_unique and the destructor need a complete type in builds without
// logind.
struct RunIndicators::Logind {};
#endif

RunIndicators::RunIndicators() : logind_(std::make_unique<Logind>())
{
#ifdef KELVOY_LOGIND
    LogindSleepBlock *block = &logind_->block;
    // block is also the receiver, so the connection ends with it.
    QObject::connect(block, &LogindSleepBlock::Answered, block, [](bool taken, const QString &why) {
        if (taken)
            LOG_INFO << "system sleep blocked for the check (logind inhibitor)";
        else
            LOG_DEBUG << "system sleep not blocked, logind inhibitor: " << why.toUtf8().toStdString();
    });
    QObject::connect(block, &LogindSleepBlock::Unanswered, block, [](qint64 waitedMs) {
        LOG_WARNING << "system sleep not blocked, logind inhibitor: the system bus has not answered in "
                    << std::to_string(waitedMs) << " ms; the check does not wait for it";
    });
#endif
}

// Defined here because the unique_ptr members need the complete types of Logind and
// TaskbarProgress to delete them.
RunIndicators::~RunIndicators()
{
    Dismissed();
}

void RunIndicators::Begin(QWidget *window)
{
    // Only a running stage is turned away: after End a new run may begin without Dismissed, and it
    // replaces taskbar_.
    if (stage_ == Stage::Running)
        return;
    stage_ = Stage::Running;
    TakeSleepBlock();
    failed_ = false;
    refusalLogged_ = false;
    // Matches the SetValue(0) below, so a first Progress(0) makes no taskbar call.
    shown_ = 0;
    // winId() makes Qt create the native window if there is none yet.
    taskbar_ = std::make_unique<TaskbarProgress>(reinterpret_cast<void *>(window->window()->winId()));
    // On the window's first show the shell may not have made its button yet
    // and drop these two; a later SetValue takes the normal state by itself.
    Taskbar(taskbar_->SetState(TaskbarState::Normal));
    Taskbar(taskbar_->SetValue(0));
}

void RunIndicators::PartDecided(PartOutcome outcome)
{
    if (stage_ != Stage::Running || failed_)
        return;
    if (outcome == PartOutcome::RemoveFailed || outcome == PartOutcome::Unproven) {
        failed_ = true;
        Taskbar(taskbar_->SetState(TaskbarState::Error));
    }
}

void RunIndicators::Progress(int value)
{
    if (stage_ != Stage::Running)
        return;
    if (value != shown_) {
        shown_ = value;
        Taskbar(taskbar_->SetValue(value));
    }
}

void RunIndicators::End()
{
    if (stage_ != Stage::Running)
        return;
    stage_ = Stage::Ended;
    ReleaseSleepBlock();
}

void RunIndicators::Dismissed()
{
    // From Running this moves the stage to Ended; from Idle it does nothing, and the check below
    // returns before the null taskbar_ is used.
    End();
    if (stage_ != Stage::Ended)
        return;
    stage_ = Stage::Idle;
    Taskbar(taskbar_->SetState(TaskbarState::None));
    taskbar_.reset();
}

void RunIndicators::TakeSleepBlock()
{
    // A refusal that comes with an empty Error() is not logged.
    if (awake_.Hold())
        LOG_INFO << "system sleep blocked for the check (thread execution state)";
    else if (!awake_.Error().empty())
        LOG_WARNING << "system sleep not blocked: " << awake_.Error();
#ifdef KELVOY_LOGIND
    // The answer is logged when it comes (see the constructor).
    QString why;
    if (!logind_->block.Take(&why))
        LOG_WARNING << "system sleep not blocked, logind inhibitor: " << why.toUtf8().toStdString();
#endif
}

void RunIndicators::ReleaseSleepBlock()
{
    if (awake_.Release())
        LOG_INFO << "system sleep allowed again (thread execution state)";
#ifdef KELVOY_LOGIND
    if (logind_->block.Release())
        LOG_INFO << "system sleep allowed again (logind inhibitor)";
#endif
}

// Call it right after the taskbar_ call whose result is done, and before taskbar_ is reset, since
// it reads the cause from there.
void RunIndicators::Taskbar(bool done)
{
    if (done || refusalLogged_)
        return;
    refusalLogged_ = true;
    LOG_DEBUG << "taskbar progress not shown: " << taskbar_->Error();
}

} // namespace kelvoy
