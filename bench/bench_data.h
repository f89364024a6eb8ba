#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// The files the benchmark hashes and their place in the page cache. Linux
// only; any thread; blocking.
namespace bench {

// Writes size bytes of pseudo-random data (xoshiro256**, seeded from the
// system's random device) to path, syncs them to disk so that no writeback
// competes with the timed runs and the pages can be dropped later, and
// returns their MD5 (Qt's, so the reference does not come from the code
// under test) in lower-case hex. An empty result when the file could not be
// written.
QByteArray WriteRandomFile(const QString &path, qint64 size);

// A sparse file of size zero bytes: no data on disk, the kernel zero-fills
// every page it reads.
bool WriteSparseFile(const QString &path, qint64 size);

// The share (0 to 1) of the file's pages in the page cache, from mincore; -1
// when it cannot be found out.
double ResidentShare(const QString &path);

// Asks the kernel to drop the file's clean pages from the page cache
// (posix_fadvise POSIX_FADV_DONTNEED). False when the call failed; whether it
// took effect is for ResidentShare to tell.
bool DropFromPageCache(const QString &path);

// Reads the whole file once, so that its pages are in the page cache again
// after the system reclaimed some. False on a read error.
bool LoadIntoPageCache(const QString &path);

// The three load averages of /proc/loadavg, or an empty string.
QString LoadAverage();

// The CPU the figures come from: its model (/proc/cpuinfo), cores, and the
// sizes of its caches as the system reports them ("AMD EPYC, 2 cores, L1d
// 48 KiB, L2 1024 KiB, L3 520192 KiB").
QString CpuDescription();

// The median of values (the mean of the middle two for an even count); 0
// for none.
double Median(std::vector<double> values);

} // namespace bench
