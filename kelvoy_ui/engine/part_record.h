#pragma once

// The tool's own record of the parts it decided, kept across runs in the log
// folder, so that a part found corrupt again after it was removed and
// downloaded anew can be named. The record never decides anything: no hash
// is skipped and nothing is removed for what it says.

#include <QSet>
#include <QString>
#include <QtGlobal>

#include "game_res_part_check.h"

// One file of lines, "<UTC time>\t<game>\t<part>\t<size>\t<verdict>\t<removed 0|1>",
// after a first line naming its format. Each entry is appended and flushed
// on its own, so a crash leaves at most its last line torn (skipped when
// read). Kept to the newest kMaxEntries entries: older ones are dropped when
// it is opened. A file that is not such a record (foreign, damaged) or that
// cannot be read or written is ignored with one warning and left as it is.
// Worker thread; one owner.
class PartRecord {
public:
    static constexpr int kMaxEntries = 2000;

    // Reads the record at path; an empty path keeps no record.
    explicit PartRecord(const QString &path);

    // Whether an earlier run removed this game's part as corrupt.
    bool RemovedBefore(const QString &game, const QString &part) const;

    // Adds the decision on one part.
    void Add(const QString &game, const QString &part, qint64 size, PartOutcome outcome);

    PartRecord(const PartRecord &) = delete;
    PartRecord &operator=(const PartRecord &) = delete;

private:
    QString path_;
    bool usable_ = false;
    QSet<QString> removed_; // "<game>\t<part>"
};
