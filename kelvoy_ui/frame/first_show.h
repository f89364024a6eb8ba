#pragma once

namespace kelvoy {

// The process-wide first-show flag: set when the process starts, cleared by
// the first show of a KelvoyFrame, which alone starts its worker; so the check
// runs at most once per process. GUI thread only.
namespace first_show {

// Whether the flag is still set.
bool IsSet();
// Clears the flag.
void Clear();

} // namespace first_show

} // namespace kelvoy
