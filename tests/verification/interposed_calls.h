#pragma once

// System calls of this test program replaced by ones a test can make fail,
// race or slow down, linked only into the programs that need them: read(),
// posix_fadvise() and pthread_create() pass straight through until a test
// arms them. Linux only.

#include <atomic>

#include <QString>
#include <QList>
#include <QPair>

namespace interposed {

// The next read() of the file at path that finds its end (returns 0) sets
// *flag before it returns, as a close requested while that last read was
// under way would. Null disarms.
void StopAtEndOf(const QString &path, std::atomic<bool> *flag);

// The thread starts after the next `starts` succeed fail with EAGAIN, as
// with a process at its thread limit; -1 disarms.
void FailThreadStartsAfter(int starts);

// Every read() of each file (a path and microseconds, at most 16) first
// sleeps that long, as a disk slower than the hashing would make it wait
// (0: not at all); the bytes read of each are counted from here. An empty
// list disarms.
void SlowReadsOf(const QList<QPair<QString, int>> &files);
// The bytes read() has returned from the file at path (as given to
// SlowReadsOf, even once it is gone) since SlowReadsOf.
qint64 BytesReadOf(const QString &path);
// The read-ahead hints (posix_fadvise WILLNEED) given for that file since.
int HintsOf(const QString &path);
// The largest count a read() of that file asked for since.
qint64 LargestReadOf(const QString &path);

} // namespace interposed
