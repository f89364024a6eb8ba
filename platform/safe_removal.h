#pragma once

// The only calls that delete or rename a file of the user's: a file is
// removed, or put back under its name, only while it still is the very file
// it was found to be.

#include <functional>
#include <string>

#include "read_only_file.h"

namespace kelvoy {

enum class RemoveResult {
    Removed,     // the file at path was the expected one and is gone now
    Missing,     // nothing is at path any more
    Changed,     // path now names another file, or the file was written since: kept
    KeptAside,   // found changed or not proven again after it was moved aside,
                 // and its name was taken meanwhile: kept under Removal::keptAs
    Failed,      // the system refused: kept (Removal::error says why)
    Stopped,     // the guard's stop came first: kept under its name
    Unconfirmed, // on a file system that may not show every write, it was not
                 // proven corrupt once more: kept (Removal::error says why)
};

// Why the system refused a removal, told by its error code, never its text.
enum class RefusalCause {
    Other,
    InUse,        // another program holds the file: EBUSY, ETXTBSY; a sharing violation
    AccessDenied, // not this user's to remove: EACCES, EPERM, EROFS; access denied
};

struct Removal {
    RemoveResult result = RemoveResult::Failed;
    std::string error;                        // Failed, Unconfirmed: the reason, UTF-8
    RefusalCause cause = RefusalCause::Other; // Failed: from the system's code
    std::string keptAs;                       // KeptAside: the file's name now, UTF-8
};

// What a removal asks of its caller on its way.
struct RemovalGuard {
    // Read before each step of the removal and last just before the file
    // goes; once true the file is kept, put back under its name when it was
    // already moved aside (Stopped). Unset: never.
    std::function<bool()> stopRequested;
    // Where the folder's file system may not show this process every write to
    // the file (network file systems, FUSE, overlayfs; on Windows a remote
    // drive or a file system other than NTFS or ReFS: another host, a backing
    // store or a lower layer can write past what is watched), called last
    // before the file goes (on POSIX once it is moved aside), with that very
    // file opened anew for reading from its first byte and the file system's
    // name: true only when what the removal rests on still holds (for a
    // corrupt part: a new read of its bytes proves it corrupt once more).
    // Unset there: the file is kept (Unconfirmed).
    std::function<bool(ReadOnlyFile &file, const std::string &fileSystem)> confirm;
};

// Removes the file at path (UTF-8) only when it still is the expected file
// (FileIdentity ==): a file renamed over it, grown, truncated or rewritten
// since `expected` was taken is left alone.
// On Windows one handle serves the comparison and the removal. POSIX has no
// removal by identity: the file is opened and watched for writes and changes
// of its times (inotify) before its identity is compared, then moved aside,
// never replacing anything, to a private name in the same folder
// (".<name>.kelvoy-<16 hex digits>"; a private name gets a new one), and only
// that name is unlinked, once the file under it is still the one watched and
// nothing wrote to it or set its times meanwhile. A file renamed over path in
// the meantime is therefore never the one removed, nor one rewritten with its
// time set back. A file found changed then is put back under path, never over
// another file; when path was taken meanwhile it stays under the private name
// (KeptAside). Every name is taken in the folder as first opened, so a folder
// swapped meanwhile (a link retargeted) cannot move any of it elsewhere.
// Where the file cannot be watched the removal is refused (Failed); where
// what is watched may miss writes, guard.confirm decides last (see
// RemovalGuard). Any thread; blocking for as long as confirm reads.
Removal RemoveIfUnchanged(const std::string &path, const FileIdentity &expected, const RemovalGuard &guard = {});

enum class RestoreResult {
    Restored,  // the file at aside is under path now
    NameTaken, // another file has path: nothing moved
    Changed,   // aside now names another file, or it was written since: kept
    Missing,   // nothing is at aside any more
    Failed,    // the system refused (Restoral::error says why)
};

struct Restoral {
    RestoreResult result = RestoreResult::Failed;
    std::string error; // Failed: the system's reason, UTF-8
};

// Puts the file at aside (UTF-8) back under path, in the same folder, never
// over another file, only when it still is the expected file. Any thread.
Restoral RestoreIfUnchanged(const std::string &aside, const std::string &path, const FileIdentity &expected);

} // namespace kelvoy
