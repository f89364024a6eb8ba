/*
 * Stores the window handle without using it; both setters ignore their argument and report
 * success.
 */
#include "taskbar_progress.h"

namespace kelvoy {

TaskbarProgress::TaskbarProgress(void *window) : window_(window)
{}

TaskbarProgress::~TaskbarProgress() = default;

bool TaskbarProgress::SetState(TaskbarState)
{
    return true;
}

bool TaskbarProgress::SetValue(int)
{
    return true;
}

} // namespace kelvoy
