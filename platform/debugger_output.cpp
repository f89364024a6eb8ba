/*
 * Forwards to the Windows debugger calls; in other builds the query is false and the text is
 * dropped.
 */
#include "debugger_output.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvoy {

bool DebuggerAttached()
{
#ifdef _WIN32
    return ::IsDebuggerPresent() != FALSE;
#else
    return false;
#endif
}

void WriteToDebugger(const std::string &text)
{
#ifdef _WIN32
    ::OutputDebugStringA(text.c_str());
#else
    (void)text;
#endif
}

} // namespace kelvoy
