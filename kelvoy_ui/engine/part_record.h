#pragma once

// The tool's own record of the parts it decided, kept across runs in the log
// folder, so that a part found corrupt again after it was removed and
// downloaded anew can be named. The record never decides anything: no hash
// is skipped and nothing is removed for what it says.

#include <atomic>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include "game_res_part_check.h"

namespace kelvoy {

// One file of lines, "<UTC time>\t<game>\t<part>\t<size>\t<verdict>\t<removed 0|1>",
// after a first line naming its format, opened as the tool's own file
// (OwnFile: never through a link, never waiting on a FIFO). Each
// entry is appended and written on its own, so a crash leaves at most its
// last line torn: skipped when read, and the next entry starts on a line of
// its own. A damaged line is skipped and dropped; the rest is kept. The
// record holds the newest kMaxEntries entries at most, at any time: a full
// one drops its older half before the next entry, and only its last
// kMaxReadBytes are read. Dropping rewrites it whole, in one atomic
// replacement. A file that is not such a record (foreign, a link, a FIFO, a
// directory) or that cannot be read or written is ignored with one warning
// and left as it is. Worker thread; one owner.
class PartRecord {
public:
    static constexpr int kMaxEntries = 2000;
    // Room for kMaxEntries entries of 512 bytes, far more than one takes.
    static constexpr qint64 kMaxReadBytes = qint64(kMaxEntries) * 512;

    // Reads the record at path; an empty path keeps no record. Once stop
    // (may be null) is set, reading ends and no record is kept.
    explicit PartRecord(const QString &path, const std::atomic<bool> *stop = nullptr);

    // Whether an earlier run removed this game's part as corrupt.
    bool RemovedBefore(const QString &game, const QString &part) const;

    // Adds the decision on one part.
    void Add(const QString &game, const QString &part, qint64 size, PartOutcome outcome);

    PartRecord(const PartRecord &) = delete;
    PartRecord &operator=(const PartRecord &) = delete;

private:
    // The file's newest kMaxReadBytes as whole lines (a line cut by that
    // bound is left out), or false once stop is set or on an error.
    bool ReadNewest(const std::atomic<bool> *stop);
    // Replaces the file by the header and the newest keep entries; false,
    // with a warning and no record kept from then on, when it cannot.
    bool Rewrite(int keep);

    QString path_;
    bool usable_ = false;
    bool tornEnd_ = false;      // the file's last line has no line end
    QList<QByteArray> entries_; // the file's, oldest first, without line ends
    QSet<QString> removed_;     // "<game>\t<part>"
};

} // namespace kelvoy
