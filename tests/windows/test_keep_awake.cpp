// The system kept awake through the platform seam: the calling thread's
// execution state, read back as SetThreadExecutionState returns it (a call
// without ES_CONTINUOUS changes no continuous requirement).

#include "keep_awake.h"
#include "wintest_doctest.h"

#include <windows.h>

#include <stdexcept>

namespace {

EXECUTION_STATE ThreadState()
{
    return ::SetThreadExecutionState(0);
}

bool SystemRequired()
{
    return (ThreadState() & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED)) == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

} // namespace

// A hold keeps the system awake, and only the system: the display may turn off.
TEST_CASE("hold_keeps_the_system_awake")
{
    kelvoy::KeepAwake awake;
    REQUIRE(awake.Hold());
    CHECK(awake.Error().empty());
    const EXECUTION_STATE state = ThreadState();
    CHECK((state & ES_CONTINUOUS) != 0);
    CHECK((state & ES_SYSTEM_REQUIRED) != 0);
    CHECK((state & ES_DISPLAY_REQUIRED) == 0);
}

// The run's end gives it back.
TEST_CASE("released_at_the_end")
{
    kelvoy::KeepAwake awake;
    REQUIRE(awake.Hold());
    REQUIRE(SystemRequired());
    CHECK(awake.Release());
    CHECK_FALSE(SystemRequired());
}

// A close drops the owner: its end gives the hold back.
TEST_CASE("released_when_dropped")
{
    {
        kelvoy::KeepAwake awake;
        REQUIRE(awake.Hold());
        REQUIRE(SystemRequired());
    }
    CHECK_FALSE(SystemRequired());
}

// An exception unwinding through the owner gives it back as well.
TEST_CASE("released_when_an_exception_unwinds")
{
    try {
        kelvoy::KeepAwake awake;
        REQUIRE(awake.Hold());
        REQUIRE(SystemRequired());
        throw std::runtime_error("the run failed");
    } catch (const std::runtime_error &) {
    }
    CHECK_FALSE(SystemRequired());
}

// Nothing taken, nothing given back.
TEST_CASE("release_without_hold")
{
    kelvoy::KeepAwake awake;
    CHECK_FALSE(awake.Release());
}
