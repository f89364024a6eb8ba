/*
 * Gathers one log statement in a string stream and passes it to LogManager from the destructor.
 */
#include "log_line.h"

#include "log_manager.h"

namespace kelvoy {

// Null names become empty strings, since building a std::string from a null pointer is undefined.
LogLine::LogLine(int level, const char *file, int line, const char *function)
    : level_(level), file_(file ? file : ""), line_(line), function_(function ? function : "")
{}

LogLine::~LogLine()
{
    if (Enabled())
        LogManager::Instance().Log(level_, file_, line_, function_, text_.str());
}

bool LogLine::Enabled() const
{
    return level_ >= LogManager::Instance().GetLevel();
}

LogLine &LogLine::operator<<(const char *text)
{
    if (Enabled() && text)
        text_ << text;
    return *this;
}

LogLine &LogLine::operator<<(const std::string &text)
{
    if (Enabled())
        text_ << text;
    return *this;
}

} // namespace kelvoy
