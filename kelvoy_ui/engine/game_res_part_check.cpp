// The check of one archive part: open and identify, hash, decide, remove.
#include "game_res_part_check.h"

#include <new>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "log_line.h"
#include "md5_digest.h"
#include "part_read_ahead.h"
#include "read_only_file.h"
#include "safe_removal.h"
#include "utf8.h"

namespace kelvoy {

namespace {

void LogSizeDiffers(const std::string &path, qint64 found, qint64 expected)
{
    LOG_INFO << path << " size not match, " << std::to_string(found) << " != " << std::to_string(expected);
}

PartCheckProgress Quiet()
{
    PartCheckProgress quiet;
    quiet.hashingBegins = []() {};
    quiet.chunkHashed = [](qint64, qint64) {};
    return quiet;
}

// Reads a part of `size` bytes on from where `read` is to its end into md5,
// chunk by chunk, reporting each chunk; the stop is read after each chunk.
// The part is read in blocks of AloneReadSize() with the hint ahead, on a
// thread of its own a few blocks ahead (PartReadAhead), or on this one where
// that thread cannot be had.
ReadEnd ReadInChunks(PartRead &read, Md5Digest &md5, qint64 size, const PartCheckProgress &progress,
                     const std::atomic<bool> &stop)
{
    const qint64 chunks = (size - 1) / kChunkSize + 1;
    const std::int64_t blockSize = AloneReadSize();
    PartReadAhead ahead(read, blockSize, stop);
    const bool readAhead = ahead.Running();
    std::vector<char> block;
    if (!readAhead) {
        try {
            block.resize(static_cast<size_t>(blockSize));
        } catch (const std::bad_alloc &) {
            read.Fail("out of memory for its read block");
            return read.End();
        }
    }
    qint64 chunk = 0;
    qint64 pending = 0; // bytes of the current chunk already in the digest
    const auto chunkDone = [&]() {
        pending = 0;
        if (stop.load())
            return false;
        ++chunk;
        progress.chunkHashed(chunk, chunks);
        return true;
    };

    for (;;) {
        PartReadAhead::Bytes bytes{block.data(), 0};
        if (readAhead) {
            bytes = ahead.Next();
        } else {
            bytes.size = read.Next(block.data(), blockSize, stop);
            if (bytes.size > 0)
                read.HintAhead();
        }
        if (bytes.size == 0)
            break;
        for (qint64 offset = 0; offset < bytes.size;) {
            const qint64 piece = qMin(bytes.size - offset, kChunkSize - pending);
            md5.Add(bytes.data + offset, static_cast<size_t>(piece));
            offset += piece;
            pending += piece;
            if (pending == kChunkSize && !chunkDone())
                return ReadEnd::Stopped;
        }
    }
    if (read.End() == ReadEnd::Complete && pending > 0 && !chunkDone())
        return ReadEnd::Stopped;
    return read.End();
}

// The open part read from its current position to its end with the
// system's MD5, as ReadInChunks reads it.
PartDigest HashAlone(ReadOnlyFile &file, qint64 size, const PartCheckProgress &progress, const std::atomic<bool> &stop)
{
    Md5Digest md5;
    PartRead read(file, size);
    return Digested(read, ReadInChunks(read, md5, size, progress, stop), md5);
}

// Opens the part and takes its identity. Kept, with a line, when it cannot
// be opened (the launcher or a virus scanner may hold it, or it may not be
// ours to read: an unread file proves nothing) or has another size by now.
bool OpenPart(const std::string &path, qint64 size, ReadOnlyFile &file, FileIdentity &opened, PartOutcome &outcome,
              PartDetail &detail)
{
    if (file.Open(path, ReadOnlyFile::Access::Sequential) != ReadOnlyFile::OpenResult::Opened ||
        !file.Identity(opened)) {
        file.Close();
        LOG_WARNING << path << " open failed: " << file.Error();
        detail = {PartCause::Unopened, file.Error(), -1};
        outcome = PartOutcome::Unproven;
        return false;
    }
    if (opened.size != size) {
        LogSizeDiffers(path, opened.size, size);
        detail.found = opened.size;
        outcome = PartOutcome::SizeDiffers;
        return false;
    }
    return true;
}

// What a read of the part still open in `file` proves, from how it ended,
// its digest against the row's (expected: the row's MD5 as bytes, none when
// the row's is no digest) and the identity the file has after it. Matched
// or "mismatch" (Removed, to be attempted) only for a part read in full at
// the catalogue's size; every other ending is logged here, and told in
// detail.
PartOutcome Decide(const std::string &path, const GameResFileInfo &row, const std::optional<Md5Bytes> &expected,
                   ReadOnlyFile &file, const PartDigest &hashed, PartDetail &detail)
{
    FileIdentity now;
    const bool known = file.Identity(now);
    const std::string error = hashed.end == ReadEnd::Failed ? hashed.error : file.Error();
    const auto unread = [&](const std::string &why) {
        LOG_WARNING << path << " read failed: " << why;
        detail = {PartCause::ReadError, why, -1};
        return PartOutcome::Unproven;
    };
    const auto otherSize = [&]() {
        LogSizeDiffers(path, now.size, row.size);
        detail = {PartCause::None, std::string(), now.size};
        return PartOutcome::SizeDiffers;
    };
    switch (hashed.end) {
    case ReadEnd::Stopped:
        return PartOutcome::Stopped;
    case ReadEnd::Pending:
    case ReadEnd::Failed:
        return unread(error);
    case ReadEnd::Longer:
    case ReadEnd::Shorter:
        if (known && now.size != row.size)
            return otherSize();
        // The end came early, yet the size is still the catalogue's.
        return unread("the file ended before its size");
    case ReadEnd::Complete:
        break;
    }
    if (!known)
        return unread(error);
    if (now.size != row.size)
        return otherSize();
    if (!hashed.digest) {
        LOG_WARNING << path << " md5 failed";
        detail = {PartCause::ReadError, "md5 failed", -1};
        return PartOutcome::Unproven;
    }
    if (expected && *hashed.digest == *expected) {
        LOG_WARNING << path << " md5 matched";
        return PartOutcome::Matched;
    }
    return PartOutcome::Removed;
}

PartOutcome HashAndDecide(const std::string &path, const GameResFileInfo &row, const std::optional<Md5Bytes> &expected,
                          ReadOnlyFile &file, const PartCheckProgress &progress, const std::atomic<bool> &stop,
                          PartDetail &detail);

PartCause CauseOf(RefusalCause cause)
{
    switch (cause) {
    case RefusalCause::InUse:
        return PartCause::InUse;
    case RefusalCause::AccessDenied:
        return PartCause::AccessDenied;
    case RefusalCause::Other:
        break;
    }
    return PartCause::Refused;
}

// Removes the file at path if it is still the file that was read and no stop
// comes first; where its file system may not show every write, only once a
// second read proves it corrupt again. Logs how that went.
PartOutcome RemovePart(const std::string &path, const GameResFileInfo &row, const std::optional<Md5Bytes> &expected,
                       const FileIdentity &opened, const std::atomic<bool> &stop, PartDetail &detail)
{
    RemovalGuard guard;
    guard.stopRequested = [&stop]() { return stop.load(); };
    guard.confirm = [&](ReadOnlyFile &file, const std::string &fileSystem) {
        LOG_WARNING << path << " is on " << fileSystem
                    << ", where a write can pass unseen; reading it once more before it is removed";
        PartDetail again;
        return HashAndDecide(path, row, expected, file, Quiet(), stop, again) == PartOutcome::Removed;
    };
    const Removal removal = RemoveIfUnchanged(path, opened, guard);
    switch (removal.result) {
    case RemoveResult::Removed:
        LOG_INFO << "File: " << path << " deleted successfully";
        return PartOutcome::Removed;
    case RemoveResult::Missing:
        LOG_WARNING << path << " was gone before it could be removed";
        return PartOutcome::Vanished;
    case RemoveResult::Changed:
        LOG_WARNING << path << " changed while it was checked, not removed";
        detail = {PartCause::Changed, std::string(), -1};
        return PartOutcome::Unproven;
    case RemoveResult::KeptAside:
        LOG_WARNING << path
                    << " changed while it was checked, not removed; another file took its name, so it is kept as "
                    << removal.keptAs;
        detail = {PartCause::Changed, std::string(), -1};
        return PartOutcome::Unproven;
    case RemoveResult::Stopped:
        LOG_WARNING << path << " kept: the check was stopped during its removal";
        return PartOutcome::Stopped;
    case RemoveResult::Unconfirmed:
        LOG_WARNING << path << " not removed: " << removal.error;
        detail = {PartCause::Unconfirmed, removal.error, -1};
        return PartOutcome::Unproven;
    case RemoveResult::Failed:
        break;
    }
    LOG_WARNING << "File: " << path << " deleted failed";
    LOG_WARNING << path << ": " << removal.error;
    detail = {CauseOf(removal.cause), removal.error, -1};
    return PartOutcome::RemoveFailed;
}

// Removes the part proven corrupt, if it is still the file that was read and
// no stop came first.
PartOutcome RemoveCorruptPart(const std::string &path, const GameResFileInfo &row,
                              const std::optional<Md5Bytes> &expected, const FileIdentity &opened,
                              const std::atomic<bool> &stop, PartDetail &detail)
{
    if (stop.load())
        return PartOutcome::Stopped;
    LOG_WARNING << path << " md5 not match, remove this file";
    return RemovePart(path, row, expected, opened, stop, detail);
}

// Hashes the open part from its current position with the system's MD5 and
// decides it; the file is still open afterwards.
PartOutcome HashAndDecide(const std::string &path, const GameResFileInfo &row, const std::optional<Md5Bytes> &expected,
                          ReadOnlyFile &file, const PartCheckProgress &progress, const std::atomic<bool> &stop,
                          PartDetail &detail)
{
    return Decide(path, row, expected, file, HashAlone(file, row.size, progress, stop), detail);
}

} // namespace

PartOutcome CheckGameResPart(const GameResFileInfo &row, const QString &partPath, const PartCheckProgress &progress,
                             const std::atomic<bool> &stop, PartDetail *told)
{
    PartDetail unused;
    PartDetail &detail = told ? *told : unused;
    detail = PartDetail();
    const std::string path = Utf8(partPath);
    const QFileInfo info(partPath);
    if (!info.exists()) {
        LOG_WARNING << path << " not exist ";
        return PartOutcome::Missing;
    }
    if (info.size() != row.size) {
        LogSizeDiffers(path, info.size(), row.size);
        detail.found = info.size();
        return PartOutcome::SizeDiffers;
    }

    const std::optional<Md5Bytes> expected = Md5FromHex(row.md5.toStdString());
    ReadOnlyFile file;
    FileIdentity opened;
    PartOutcome outcome = PartOutcome::Unproven;
    if (!OpenPart(path, row.size, file, opened, outcome, detail))
        return outcome;
    progress.hashingBegins();
    outcome = HashAndDecide(path, row, expected, file, progress, stop, detail);
    file.Close();
    return outcome == PartOutcome::Removed ? RemoveCorruptPart(path, row, expected, opened, stop, detail) : outcome;
}

bool OpenPartForHashing(const GameResFileInfo &row, const QString &partPath, OpenedPart &part, std::string &why)
{
    why.clear();
    part.expected = Md5FromHex(row.md5.toStdString());
    switch (part.file.Open(Utf8(partPath), ReadOnlyFile::Access::Sequential)) {
    case ReadOnlyFile::OpenResult::Opened:
        break;
    case ReadOnlyFile::OpenResult::Missing:
        return false;
    case ReadOnlyFile::OpenResult::Failed:
        why = part.file.Error();
        return false;
    }
    if (!part.file.Identity(part.opened)) {
        why = part.file.Error();
        part.file.Close();
        return false;
    }
    if (part.opened.size != row.size) {
        part.file.Close();
        return false;
    }
    return true;
}

PartOutcome DecideHashedPart(const GameResFileInfo &row, const QString &partPath, OpenedPart &part,
                             const HashedPart &hashed, const std::string &fastPath, const std::atomic<bool> &stop,
                             PartDetail *told)
{
    PartDetail unused;
    PartDetail &detail = told ? *told : unused;
    detail = PartDetail();
    const std::string path = Utf8(partPath);
    PartOutcome outcome = Decide(path, row, part.expected, part.file, hashed.first, detail);
    if (outcome == PartOutcome::Removed && !fastPath.empty()) {
        // A digest from a fast path differed from the catalogue's: the same
        // open file is hashed again from its first byte with the system's
        // MD5 (on the hashing thread already, or here), and only that digest
        // decides. A wrong fast path can so cost time, never a file.
        LOG_INFO << path << " md5 path: " << fastPath << " found no match; hashing again with the system md5";
        const PartDigest second = hashed.confirmation
                                      ? *hashed.confirmation
                                      : Confirm(part.file, row.size, [&](PartRead &read, Md5Digest &md5) {
                                            return ReadInChunks(read, md5, row.size, Quiet(), stop);
                                        });
        outcome = Decide(path, row, part.expected, part.file, second, detail);
        if (outcome == PartOutcome::Matched || outcome == PartOutcome::Removed)
            LOG_INFO << path << " md5 path: system md5";
    } else if (outcome == PartOutcome::Matched || outcome == PartOutcome::Removed)
        LOG_INFO << path << " md5 path: " << (fastPath.empty() ? std::string("system md5") : fastPath);
    part.file.Close();
    return outcome == PartOutcome::Removed ? RemoveCorruptPart(path, row, part.expected, part.opened, stop, detail)
                                           : outcome;
}

namespace {

// The private name a removal gives a part on its way out, as
// RemoveIfUnchanged makes it.
bool IsPrivateNameOf(const QString &entry, const QString &part)
{
    static const QRegularExpression tail(QStringLiteral("^\\.kelvoy-[0-9a-f]{16}$"));
    const QString prefix = QLatin1Char('.') + part;
    return entry.startsWith(prefix) && tail.match(entry.mid(prefix.size())).hasMatch();
}

// One file left under a part's private name: hashed; put back under the
// part's name when it matches its row and that name is free, held when the
// name is taken; else removed. False when stopped.
bool FinishInterruptedRemoval(const GameResFileInfo &row, const QString &asidePath, const QString &partPath,
                              const std::atomic<bool> &stop, std::vector<HeldCopy> &held)
{
    const std::string aside = Utf8(asidePath);
    const std::string part = Utf8(partPath);
    LOG_WARNING << aside << " was left by an interrupted removal of " << part << "; checking it";
    ReadOnlyFile file;
    FileIdentity opened;
    if (file.Open(aside, ReadOnlyFile::Access::Sequential) != ReadOnlyFile::OpenResult::Opened ||
        !file.Identity(opened)) {
        LOG_WARNING << aside << " open failed: " << file.Error() << "; kept";
        return true;
    }
    const std::optional<Md5Bytes> expected = Md5FromHex(row.md5.toStdString());
    PartOutcome outcome = PartOutcome::SizeDiffers;
    PartDetail detail;
    if (opened.size == row.size)
        outcome = HashAndDecide(aside, row, expected, file, Quiet(), stop, detail);
    else
        LogSizeDiffers(aside, opened.size, row.size);
    file.Close();
    switch (outcome) {
    case PartOutcome::Stopped:
        return false;
    case PartOutcome::Matched: {
        if (stop.load())
            return false;
        const Restoral restoral = RestoreIfUnchanged(aside, part, opened);
        switch (restoral.result) {
        case RestoreResult::Restored:
            LOG_WARNING << aside << " put back as " << part;
            return true;
        case RestoreResult::NameTaken:
            LOG_WARNING << aside << " not put back yet: " << part << " exists; kept until that file is checked";
            held.push_back({row.name, asidePath, opened});
            return true;
        case RestoreResult::Changed:
            LOG_WARNING << aside << " changed while it was checked, kept";
            return true;
        case RestoreResult::Missing:
            LOG_WARNING << aside << " was gone before it could be put back";
            return true;
        case RestoreResult::Failed:
            LOG_WARNING << aside << " not put back as " << part << ": " << restoral.error;
            return true;
        }
        break;
    }
    case PartOutcome::Removed:
    case PartOutcome::SizeDiffers:
        break;
    default:
        // Unread or changed under the check: nothing proven, kept.
        return true;
    }
    return RemoveCorruptPart(aside, row, expected, opened, stop, detail) != PartOutcome::Stopped;
}

} // namespace

bool FinishInterruptedRemovals(const QString &folder, const GameResFileList &files, const std::atomic<bool> &stop,
                               std::vector<HeldCopy> &held)
{
    const QStringList entries =
        QDir(folder).entryList({QStringLiteral(".*.kelvoy-*")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const GameResFileInfo &row : files) {
        for (const QString &entry : entries) {
            if (!IsPrivateNameOf(entry, row.name))
                continue;
            if (stop.load())
                return false;
            const QString aside = QStringLiteral("%1/%2").arg(folder, entry);
            if (QFileInfo(aside).isSymLink()) {
                LOG_WARNING << Utf8(aside) << " is a link, not a part moved aside: left alone";
                continue;
            }
            if (!FinishInterruptedRemoval(row, aside, QStringLiteral("%1/%2").arg(folder, row.name), stop, held))
                return false;
        }
    }
    return true;
}

void SettleHeldCopy(const HeldCopy &copy, const QString &partPath, PartOutcome outcome, const std::atomic<bool> &stop)
{
    const std::string aside = Utf8(copy.path);
    const std::string part = Utf8(partPath);
    switch (outcome) {
    case PartOutcome::Matched: {
        // Its bytes were proven the part's; so were the file's under the
        // name, and nothing rests on reading this copy again.
        RemovalGuard guard;
        guard.stopRequested = [&stop]() { return stop.load(); };
        guard.confirm = [](ReadOnlyFile &, const std::string &) { return true; };
        LOG_WARNING << aside << " is a second intact copy of " << part << "; removing it";
        const Removal removal = RemoveIfUnchanged(aside, copy.identity, guard);
        if (removal.result == RemoveResult::Removed)
            LOG_INFO << "File: " << aside << " deleted successfully";
        else
            LOG_WARNING << aside << " kept: " << (removal.error.empty() ? "it changed or is gone" : removal.error);
        return;
    }
    case PartOutcome::Removed:
    case PartOutcome::Missing:
    case PartOutcome::Vanished: {
        const Restoral restoral = RestoreIfUnchanged(aside, part, copy.identity);
        if (restoral.result == RestoreResult::Restored)
            LOG_WARNING << aside << " put back as " << part;
        else
            LOG_WARNING << aside << " is intact and kept under this name: it could not be put back as " << part
                        << (restoral.error.empty() ? std::string() : ": " + restoral.error);
        return;
    }
    default:
        LOG_WARNING << aside << " is intact and kept under this name: " << part
                    << " holds another file that was not proven intact or corrupt";
        return;
    }
}

} // namespace kelvoy
