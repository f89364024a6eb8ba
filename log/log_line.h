#pragma once

#include <sstream>
#include <string>

#include "log_function_name.h"
#include "log_level.h"

namespace kelvoy {

// One log statement: text streamed into it is written as one line when it is
// destroyed, at the end of the statement; control characters in it are written
// escaped (see LogManager::Log), so it never spans lines. Every insertion and
// the destructor ask LogManager for the threshold first, so a line below it
// formats nothing. Usable from any thread.
class LogLine {
public:
    LogLine(int level, const char *file, int line, const char *function);
    ~LogLine();

    LogLine &operator<<(const char *text);
    LogLine &operator<<(const std::string &text);

    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;

private:
    bool Enabled() const;

    int level_;
    std::string file_;
    int line_;
    std::string function_;
    std::ostringstream text_;
};

} // namespace kelvoy

#define KELVOY_LOG(level) ::kelvoy::LogLine((level), __FILE__, __LINE__, KELVOY_FUNCTION_NAME)
#define LOG_DEBUG KELVOY_LOG(::kelvoy::LOG_LEVEL_DEBUG)
#define LOG_INFO KELVOY_LOG(::kelvoy::LOG_LEVEL_INFO)
#define LOG_WARNING KELVOY_LOG(::kelvoy::LOG_LEVEL_WARNING)
#define LOG_ERROR KELVOY_LOG(::kelvoy::LOG_LEVEL_ERROR)
