// The check of one archive part: open and identify, hash, decide, remove.
#include "game_res_part_check.h"

#include <vector>

#include <QFileInfo>

#include "log_line.h"
#include "md5_digest.h"
#include "read_only_file.h"
#include "utf8.h"

namespace {

// The digest is fed, the stop flag read and progress reported per chunk.
constexpr qint64 kChunkSize = 8192;
// The file is read in larger blocks: fewer system calls, the same chunks.
constexpr qint64 kReadSize = 128 * kChunkSize;
// Reads are asked of the system this far ahead of their use.
constexpr qint64 kPrefetchSize = 4 * kReadSize;

void LogSizeDiffers(const std::string &path, qint64 found, qint64 expected)
{
    LOG_INFO << path << " size not match, " << std::to_string(found) << " != " << std::to_string(expected);
}

enum class Read { Complete, Failed, SizeChanged, Stopped };

// The digest as Decide takes it: empty when it could not be computed.
QByteArray Md5Result(Md5Digest &md5)
{
    unsigned char out[16];
    return md5.Finish(out) ? QByteArray(reinterpret_cast<const char *>(out), 16) : QByteArray();
}

// Reads the open part to its end into md5, chunk by chunk, never more than
// one byte past `size`.
Read HashPart(kelvoy::ReadOnlyFile &file, qint64 size, Md5Digest &md5, const PartCheckProgress &progress,
              const std::atomic<bool> &stop)
{
    const qint64 chunks = (size - 1) / kChunkSize + 1;
    std::vector<char> block(static_cast<size_t>(kReadSize));
    qint64 hashed = 0;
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
        const qint64 got = file.Read(block.data(), qMin(kReadSize, size - hashed + 1));
        if (got < 0)
            return Read::Failed;
        if (got == 0)
            break;
        if (hashed + got > size)
            return Read::SizeChanged;
        // The next blocks come from the disk while this one is hashed.
        if (hashed == 0)
            file.Prefetch(got, kPrefetchSize);
        else
            file.Prefetch(hashed + got + kPrefetchSize - kReadSize, kReadSize);
        for (qint64 offset = 0; offset < got;) {
            const qint64 piece = qMin(got - offset, kChunkSize - pending);
            md5.Add(block.data() + offset, static_cast<std::size_t>(piece));
            offset += piece;
            pending += piece;
            if (pending == kChunkSize && !chunkDone())
                return Read::Stopped;
        }
        hashed += got;
    }
    if (pending > 0 && !chunkDone())
        return Read::Stopped;
    return hashed == size ? Read::Complete : Read::SizeChanged;
}

// Opens the part and takes its identity. Kept, with a line, when it cannot
// be opened (the launcher or a virus scanner may hold it, or it may not be
// ours to read: an unread file proves nothing) or has another size by now.
bool OpenPart(const std::string &path, qint64 size, kelvoy::ReadOnlyFile &file, kelvoy::FileIdentity &opened,
              PartOutcome &outcome)
{
    if (file.Open(path, kelvoy::ReadOnlyFile::Access::Sequential) != kelvoy::ReadOnlyFile::OpenResult::Opened ||
        !file.Identity(opened)) {
        file.Close();
        LOG_WARNING << path << " open failed: " << file.Error();
        outcome = PartOutcome::Unproven;
        return false;
    }
    if (opened.size != size) {
        LogSizeDiffers(path, opened.size, size);
        outcome = PartOutcome::SizeDiffers;
        return false;
    }
    return true;
}

// What the read of a part proves, from how it ended, its digest (empty when
// it could not be computed) and the identity the file has after it (known:
// whether the system could say). Matched or
// "mismatch" (Removed, to be attempted) only for a part read in full at the
// catalogue's size; every other ending is logged here.
PartOutcome Decide(const std::string &path, const GameResFileInfo &row, Read read, bool known,
                   const kelvoy::FileIdentity &now, const std::string &error, const QByteArray &result)
{
    switch (read) {
    case Read::Stopped:
        return PartOutcome::Stopped;
    case Read::Failed:
        LOG_WARNING << path << " read failed: " << error;
        return PartOutcome::Unproven;
    case Read::SizeChanged:
        if (known && now.size != row.size) {
            LogSizeDiffers(path, now.size, row.size);
            return PartOutcome::SizeDiffers;
        }
        // The end came early, yet the size is still the catalogue's.
        LOG_WARNING << path << " read failed: the file ended before its size";
        return PartOutcome::Unproven;
    case Read::Complete:
        break;
    }
    if (!known) {
        LOG_WARNING << path << " read failed: " << error;
        return PartOutcome::Unproven;
    }
    if (now.size != row.size) {
        LogSizeDiffers(path, now.size, row.size);
        return PartOutcome::SizeDiffers;
    }
    if (result.isEmpty()) {
        LOG_WARNING << path << " md5 failed";
        return PartOutcome::Unproven;
    }
    if (QString::fromLatin1(result.toHex()).compare(row.md5, Qt::CaseInsensitive) == 0) {
        LOG_WARNING << path << " md5 matched";
        return PartOutcome::Matched;
    }
    return PartOutcome::Removed;
}

// Removes the part proven corrupt, if it is still the file that was read.
PartOutcome RemoveCorruptPart(const std::string &path, const kelvoy::FileIdentity &opened)
{
    LOG_WARNING << path << " md5 not match, remove this file";
    const kelvoy::Removal removal = kelvoy::RemoveIfUnchanged(path, opened);
    switch (removal.result) {
    case kelvoy::RemoveResult::Removed:
        LOG_INFO << "File: " << path << " deleted successfully";
        return PartOutcome::Removed;
    case kelvoy::RemoveResult::Missing:
        LOG_WARNING << path << " was gone before it could be removed";
        return PartOutcome::Vanished;
    case kelvoy::RemoveResult::Changed:
        LOG_WARNING << path << " changed while it was checked, not removed";
        return PartOutcome::Unproven;
    case kelvoy::RemoveResult::KeptAside:
        LOG_WARNING << path << " changed while it was checked, not removed; another file took its name, so it is kept as "
                    << removal.keptAs;
        return PartOutcome::Unproven;
    case kelvoy::RemoveResult::Failed:
        break;
    }
    LOG_WARNING << "File: " << path << " deleted failed";
    LOG_WARNING << path << ": " << removal.error;
    return PartOutcome::RemoveFailed;
}

Read ReadOf(StreamEnd end)
{
    switch (end) {
    case StreamEnd::Complete:
        return Read::Complete;
    case StreamEnd::Longer:
    case StreamEnd::Shorter:
        return Read::SizeChanged;
    case StreamEnd::Stopped:
        return Read::Stopped;
    case StreamEnd::Pending:
    case StreamEnd::Failed:
        break;
    }
    return Read::Failed;
}

// A digest from a fast path differed from the catalogue's: the same open file
// is hashed again from its first byte with the system's MD5, and only that
// digest decides. A wrong fast path can so cost time, never a file.
PartOutcome Confirm(const std::string &path, const GameResFileInfo &row, OpenedPart &part,
                    const std::string &fastPath, const std::atomic<bool> &stop)
{
    LOG_INFO << path << " md5 path: " << fastPath << " found no match; hashing again with the system md5";
    if (!part.file.Rewind()) {
        LOG_WARNING << path << " read failed: " << part.file.Error();
        return PartOutcome::Unproven;
    }
    PartCheckProgress quiet;
    quiet.hashingBegins = []() {};
    quiet.chunkHashed = [](qint64, qint64) {};
    Md5Digest md5;
    const Read read = HashPart(part.file, row.size, md5, quiet, stop);
    kelvoy::FileIdentity now;
    const bool known = part.file.Identity(now) && now == part.opened;
    const std::string error = known ? part.file.Error() : std::string("the file changed while it was checked");
    const PartOutcome outcome =
        Decide(path, row, read, known, now, error, read == Read::Complete ? Md5Result(md5) : QByteArray());
    if (outcome == PartOutcome::Matched || outcome == PartOutcome::Removed)
        LOG_INFO << path << " md5 path: system md5";
    return outcome;
}

} // namespace

PartOutcome CheckGameResPart(const GameResFileInfo &row, const QString &partPath, const PartCheckProgress &progress,
                             const std::atomic<bool> &stop)
{
    const std::string path = Utf8(partPath);
    const QFileInfo info(partPath);
    if (!info.exists()) {
        LOG_WARNING << path << " not exist ";
        return PartOutcome::Missing;
    }
    if (info.size() != row.size) {
        LogSizeDiffers(path, info.size(), row.size);
        return PartOutcome::SizeDiffers;
    }

    kelvoy::ReadOnlyFile file;
    kelvoy::FileIdentity opened;
    PartOutcome outcome = PartOutcome::Unproven;
    if (!OpenPart(path, row.size, file, opened, outcome))
        return outcome;
    progress.hashingBegins();
    Md5Digest md5;
    const Read read = HashPart(file, row.size, md5, progress, stop);
    kelvoy::FileIdentity now;
    const bool known = file.Identity(now);
    const std::string error = file.Error();
    file.Close();
    outcome = Decide(path, row, read, known, now, error, read == Read::Complete ? Md5Result(md5) : QByteArray());
    return outcome == PartOutcome::Removed ? RemoveCorruptPart(path, opened) : outcome;
}

bool OpenPartForHashing(const GameResFileInfo &row, const QString &partPath, OpenedPart &part)
{
    if (part.file.Open(Utf8(partPath), kelvoy::ReadOnlyFile::Access::Sequential) !=
            kelvoy::ReadOnlyFile::OpenResult::Opened ||
        !part.file.Identity(part.opened) || part.opened.size != row.size) {
        part.file.Close();
        return false;
    }
    return true;
}

PartOutcome DecideHashedPart(const GameResFileInfo &row, const QString &partPath, OpenedPart &part,
                             const StreamResult &hashed, const std::string &fastPath, const std::atomic<bool> &stop)
{
    const std::string path = Utf8(partPath);
    kelvoy::FileIdentity now;
    const bool known = part.file.Identity(now);
    const Read read = ReadOf(hashed.end);
    const std::string error = read == Read::Failed ? hashed.error : part.file.Error();
    const QByteArray digest = read == Read::Complete
                                  ? QByteArray(reinterpret_cast<const char *>(hashed.digest), sizeof hashed.digest)
                                  : QByteArray();
    PartOutcome outcome = Decide(path, row, read, known, now, error, digest);
    if (outcome == PartOutcome::Removed && !fastPath.empty())
        outcome = Confirm(path, row, part, fastPath, stop);
    else if (outcome == PartOutcome::Matched || outcome == PartOutcome::Removed)
        LOG_INFO << path << " md5 path: " << (fastPath.empty() ? std::string("system md5") : fastPath);
    part.file.Close();
    return outcome == PartOutcome::Removed ? RemoveCorruptPart(path, part.opened) : outcome;
}
