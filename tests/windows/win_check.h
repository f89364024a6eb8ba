#pragma once

#include <sstream>
#include <string>

// A minimal assertion helper for the Windows test programs, which cannot use
// Qt Test (there is no Qt for mingw here). Each failed check prints one line
// with its place and its values; Finish() prints the closing line and gives
// the process exit code (0 only when every check passed). Single thread.
class WinCheck {
public:
    explicit WinCheck(std::string program) : program_(std::move(program)) {}

    bool That(bool condition, const std::string &what, const char *file, int line);

    template <typename A, typename B>
    bool Equal(const A &actual, const B &expected, const std::string &what, const char *file, int line)
    {
        if (actual == expected)
            return That(true, what, file, line);
        std::ostringstream detail;
        detail << what << ": got [" << actual << "], expected [" << expected << "]";
        return That(false, detail.str(), file, line);
    }

    // Starts a named case; failures are reported under its name.
    void Case(const std::string &name);
    int Finish() const;

private:
    std::string program_;
    std::string case_;
    int checks_ = 0;
    int failures_ = 0;
};

#define WIN_CHECK(check, cond, what) (check).That((cond), (what), __FILE__, __LINE__)
#define WIN_CHECK_EQ(check, actual, expected, what) \
    (check).Equal((actual), (expected), (what), __FILE__, __LINE__)
