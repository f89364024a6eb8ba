/*
 * Counts checks and failures and prints each failure at once, so one run can report several; the
 * closing line and the exit code come from the same two counters.
 */
#include "win_check.h"

#include <cstdio>

bool WinCheck::That(bool condition, const std::string &what, const char *file, int line)
{
    ++checks_;
    if (!condition) {
        ++failures_;
        std::printf("FAIL! %s%s%s: %s (%s:%d)\n", program_.c_str(), case_.empty() ? "" : "::",
                    case_.c_str(), what.c_str(), file, line);
        std::fflush(stdout);
    }
    return condition;
}

void WinCheck::Case(const std::string &name)
{
    case_ = name;
    std::printf("CASE  %s::%s\n", program_.c_str(), name.c_str());
    std::fflush(stdout);
}

int WinCheck::Finish() const
{
    if (failures_ == 0)
        std::printf("PASS  %s: %d checks passed\n", program_.c_str(), checks_);
    else
        std::printf("FAIL  %s: %d of %d checks failed\n", program_.c_str(), failures_, checks_);
    std::fflush(stdout);
    // Zero checks also give 1, so a program that tested nothing does not exit as a success.
    return failures_ == 0 && checks_ > 0 ? 0 : 1;
}
