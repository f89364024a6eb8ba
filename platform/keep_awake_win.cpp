/*
 * Sets and clears the thread's execution state, with held_ recording whether this object's request
 * is in force.
 */
#include "keep_awake.h"

#include <windows.h>

#include "last_error.h"

namespace kelvoy {

KeepAwake::~KeepAwake()
{
    Release();
}

bool KeepAwake::Hold()
{
    // Holds do not nest: a second Hold changes nothing, and one Release ends it.
    if (held_)
        return true;
    if (::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
        error_ = "SetThreadExecutionState: " + LastErrorText();
        return false;
    }
    error_.clear();
    held_ = true;
    return true;
}

bool KeepAwake::Release()
{
    if (!held_)
        return false;
    held_ = false;
    // ES_CONTINUOUS alone clears the thread's continuous requirements.
    ::SetThreadExecutionState(ES_CONTINUOUS);
    return true;
}

} // namespace kelvoy
