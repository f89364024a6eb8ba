#pragma once

// The check of one archive part against its catalogue row, and its outcome.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include "game_res_file_info.h"
#include "part_digest.h"
#include "part_read.h"
#include "read_only_file.h"

namespace kelvoy {

// How the check of one archive part ended.
enum class PartOutcome {
    Missing,      // no file at the part path
    SizeDiffers,  // another size than the catalogue's, before or while it was read: kept
    Matched,      // read in full at the catalogue size, digest equal: kept
    Removed,      // read in full at the catalogue size, digest differs: deleted
    RemoveFailed, // as Removed, but the system refused the removal: kept
    Unproven,     // could not be opened or read, or changed under the check: kept
    Vanished,     // digest differs, but the file was gone before its removal
    Stopped,      // the stop flag was found set: kept, nothing more reported
};

// What the summary tells of a part beyond its outcome: why one was kept that
// was neither proven intact nor removed, and the size of one of another size.
enum class PartCause {
    None,
    Unopened,     // Unproven: the system would not open it
    ReadError,    // Unproven: a read failed, or the file ended before its size
    Changed,      // Unproven: it changed while it was checked
    Unconfirmed,  // Unproven: not proven corrupt once more where a write can pass unseen
    InUse,        // RemoveFailed: another program holds it
    AccessDenied, // RemoveFailed: not this user's to remove
    Refused,      // RemoveFailed: the system refused for another reason
};

struct PartDetail {
    PartCause cause = PartCause::None;
    std::string reason; // the system's words, UTF-8; empty for Changed
    qint64 found = -1;  // SizeDiffers: the size found
};

// Called on the checking thread while a part is hashed.
struct PartCheckProgress {
    std::function<void()> hashingBegins;
    // After each 8,192-byte chunk (the last may be shorter) is in the digest:
    // chunk counts from 1 to chunks.
    std::function<void(qint64 chunk, qint64 chunks)> chunkHashed;
};

// Checks the archive part at partPath against its catalogue row and deletes it
// only when this very file, at the catalogue's size, read in full, has another
// digest. Writes the row's log lines; the caller turns the outcome into the
// window's message. `stop` is read after each chunk is in the digest, after
// the last read and before the removal; when set, the part is closed and
// kept, and no further line is logged. detail, when given, gets what the
// summary needs of the outcome. Any thread; blocking.
PartOutcome CheckGameResPart(const GameResFileInfo &row, const QString &partPath, const PartCheckProgress &progress,
                             const std::atomic<bool> &stop, PartDetail *detail = nullptr);

// A part opened at the catalogue's size to be hashed elsewhere, with the
// identity it had when opened and its row's MD5 as bytes (none when the row's
// is no digest).
struct OpenedPart {
    ReadOnlyFile file;
    FileIdentity opened;
    std::optional<Md5Bytes> expected;
};

// Opens the part at partPath when a regular file of the row's size is there
// (its size as the open file has it), and reads the row's MD5. Logs
// nothing. False when it did not: `why` then holds the system's reason when
// a file was there that could not be opened or identified, and is empty
// when the part is missing or of another size (CheckGameResPart says so at
// its turn).
bool OpenPartForHashing(const GameResFileInfo &row, const QString &partPath, OpenedPart &part, std::string &why);

// Decides, and closes, a part opened by OpenPartForHashing and hashed to its
// end as `hashed` says; fastPath names the lanes' path that computed the
// digest, empty for the system's MD5. A fast digest that differs from the
// catalogue's is computed again with the system's MD5 from the same open
// file (or was, on the hashing thread: hashed.confirmation), and the part is
// removed only when that one differs too and the file is still the one
// opened. Logs like CheckGameResPart, and which path decided.
// `stop` is read after each chunk of that second read and before the
// removal. detail as in CheckGameResPart. Any thread; blocking.
PartOutcome DecideHashedPart(const GameResFileInfo &row, const QString &partPath, OpenedPart &part,
                             const HashedPart &hashed, const std::string &fastPath, const std::atomic<bool> &stop,
                             PartDetail *detail = nullptr);

// An intact part found under its private name while another file holds the
// part's name: kept there until that file is decided (SettleHeldCopy).
struct HeldCopy {
    QString row;                   // its catalogue row's name
    QString path;                  // its private name's full path
    FileIdentity identity; // as it was hashed
};

// Finishes the removals an ended process left half-done in folder: a part
// moved aside to its private name (".<part>.kelvoy-<16 hex digits>") but not
// yet unlinked. Each such file of a row of files is hashed; one that does not
// match its row is removed as the corrupt part it is; one that matches goes
// back under the part's name when that name is free, and is otherwise added
// to `held`, to be settled once the file under the name is decided. One log
// line at least for each. `stop` is read as in CheckGameResPart; false when
// it was found set. Any thread; blocking.
bool FinishInterruptedRemovals(const QString &folder, const GameResFileList &files, const std::atomic<bool> &stop,
                               std::vector<HeldCopy> &held);

// Settles a copy that FinishInterruptedRemovals held, now that the file under
// its part's name (partPath) was decided as `outcome`: removed as the
// duplicate it is when that file proved intact; put back under the name when
// that file was removed as corrupt or is gone; else kept under its private
// name. A line each. Any thread; blocking.
void SettleHeldCopy(const HeldCopy &copy, const QString &partPath, PartOutcome outcome, const std::atomic<bool> &stop);

} // namespace kelvoy

Q_DECLARE_METATYPE(kelvoy::PartOutcome)
