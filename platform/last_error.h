#pragma once

#include <string>

namespace kelvoy {

// The text of the calling thread's last system error (errno, GetLastError),
// UTF-8, for the log. Any thread.
std::string LastErrorText();

// The text of one system error code.
#ifdef _WIN32
std::string ErrorText(unsigned long code);
#else
std::string ErrorText(int code);
#endif

} // namespace kelvoy
