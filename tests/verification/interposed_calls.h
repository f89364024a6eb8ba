#pragma once

// System calls of this test program replaced by ones a test can make fail,
// race or slow down, linked only into the programs that need them: read(),
// posix_fadvise(), pthread_create(), fstatfs(), renameat2(), statvfs() and
// operator new pass straight through until a test arms them. Linux only.

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <QString>
#include <QList>
#include <QPair>

namespace interposed {

// The next read() of the file at path that finds its end (returns 0) sets
// *flag before it returns, as a close requested while that last read was
// under way would. Null disarms.
void StopAtEndOf(const QString &path, std::atomic<bool> *flag);

// The thread starts after the next `starts` succeed fail with error (EAGAIN:
// as with a process at its thread limit); -1 disarms.
void FailThreadStartsAfter(int starts, int error = EAGAIN);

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

// Every allocation of at least `bytes` by operator new on a thread other than
// the one that calls this throws std::bad_alloc, as at a process's memory
// limit (0 disarms).
void FailLargeAllocationsElsewhere(std::size_t bytes);

// fstatfs() reports this file system type for every folder (0 disarms).
void ReportFileSystem(long type);

// Every renameat2() of a file named `name` (its last component) fails with
// `error`, as a removal the system refuses would (empty disarms).
void RefuseRenamesOf(const QString &name, int error);

// Every read() of the file at path fails with `error`, as a disk that cannot
// read it would (empty disarms).
void FailReadsOf(const QString &path, int error);

// statvfs() reports this many bytes free for this user, as a drive that
// full would (-1 disarms).
void ReportFreeSpace(qint64 bytes);

} // namespace interposed
