#pragma once

// System calls of this test program replaced by ones a test can make fail or
// race, linked only into the programs that need them: read() and
// pthread_create() pass straight through until a test arms them. Linux only.

#include <atomic>

#include <QString>

namespace interposed {

// The next read() of the file at path that finds its end (returns 0) sets
// *flag before it returns, as a close requested while that last read was
// under way would. Null disarms.
void StopAtEndOf(const QString &path, std::atomic<bool> *flag);

// The thread starts after the next `starts` succeed fail with EAGAIN, as
// with a process at its thread limit; -1 disarms.
void FailThreadStartsAfter(int starts);

} // namespace interposed
