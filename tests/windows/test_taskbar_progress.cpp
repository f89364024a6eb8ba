// The taskbar button's progress through the platform seam. Wine's shell may
// refuse the calls: a refused call names its cause and throws nothing, and
// the calls after it are still made.

#include "taskbar_progress.h"
#include "wintest_doctest.h"

#include <windows.h>

#include <string>

namespace {

// A handle that names no window, as the window's own is to the shell when
// the window lives on a platform of its own (Qt's offscreen one in the
// window's tests). The Wine prefix of the tests has no display, so no real
// window can be made here.
HWND NoWindow()
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x4a2c));
}

// A call's answer: done, or refused with its cause.
void CheckAnswer(kelvoy::TaskbarProgress &bar, bool done)
{
    CHECK((done || !bar.Error().empty()));
    if (!done)
        MESSAGE("refused: " << bar.Error());
}

} // namespace

// Every call of a run answers, done or refused with its cause, nothing
// thrown; a refused call does not keep the next ones from being made.
TEST_CASE("calls_of_a_run_answer")
{
    kelvoy::TaskbarProgress bar(NoWindow());
    bool done = true;
    CHECK_NOTHROW(done = bar.SetState(kelvoy::TaskbarState::Normal));
    CheckAnswer(bar, done);
    for (int percent : {0, 40, 100}) {
        CHECK_NOTHROW(done = bar.SetValue(percent));
        CheckAnswer(bar, done);
    }
    CHECK_NOTHROW(done = bar.SetState(kelvoy::TaskbarState::Error));
    CheckAnswer(bar, done);
    CHECK_NOTHROW(done = bar.SetState(kelvoy::TaskbarState::None));
    CheckAnswer(bar, done);
}

// Without the shell's taskbar object (CTest runs this case with Wine's
// explorerframe.dll turned off) every call is refused with the cause, and
// nothing is thrown.
TEST_CASE("refused_calls_name_their_cause")
{
    kelvoy::TaskbarProgress bar(NoWindow());
    bool done = true;
    CHECK_NOTHROW(done = bar.SetState(kelvoy::TaskbarState::Normal));
    CHECK_FALSE(done);
    CHECK_NOTHROW(done = bar.SetValue(40));
    CHECK_FALSE(done);
    CHECK_NOTHROW(done = bar.SetState(kelvoy::TaskbarState::None));
    CHECK_FALSE(done);
    CHECK(bar.Error().find("TaskbarList") != std::string::npos);
}

// Objects one after another on one thread: each balances its COM set-up.
TEST_CASE("one_after_another")
{
    for (int round = 0; round < 3; ++round) {
        kelvoy::TaskbarProgress bar(NoWindow());
        const bool done = bar.SetState(kelvoy::TaskbarState::None);
        CheckAnswer(bar, done);
    }
    // The thread's apartment is left as it was found: not initialised.
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CHECK(hr == S_OK);
    if (SUCCEEDED(hr))
        ::CoUninitialize();
}
