#pragma once

#include <string>

// The debugger attached to this process, as the log's second sink writes to
// it: Windows' debugger output; nothing listens elsewhere. Any thread.
namespace kelvoy {

// Whether a debugger is attached now (IsDebuggerPresent); false elsewhere.
bool DebuggerAttached();

// Hands text to the attached debugger (OutputDebugStringA); nothing elsewhere.
void WriteToDebugger(const std::string &text);

} // namespace kelvoy
