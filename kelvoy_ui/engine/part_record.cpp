/*
 * Keeps a text log of part decisions, mirrored in entries_. The constructor loads the newest lines
 * through ReadNewest and from them alone fills the set that RemovedBefore looks in; Add then
 * appends one line per decision and leaves that set as it is, so the answers stay about earlier
 * runs. usable_ gates the writing: it turns true only after a good load, and a failure in Add or
 * Rewrite clears it for the object's life. Loading and adding both shrink the file through
 * Rewrite.
 */
#include "part_record.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

#include "log_line.h"
#include "native_path.h"
#include "private_files.h"
#include "utf8.h"

namespace kelvoy {

namespace {

const QByteArray kHeader = QByteArrayLiteral("# dunmarrow part record 1\n");

// These words go into the file, and the constructor looks for "corrupt" among them, so changing
// that one would make older records stop counting as removals. Removed and RemoveFailed share it;
// only the last field, 1 or 0, tells them apart.
const char *Verdict(PartOutcome outcome)
{
    switch (outcome) {
    case PartOutcome::Missing:
        return "missing";
    case PartOutcome::SizeDiffers:
        return "other size";
    case PartOutcome::Matched:
        return "intact";
    case PartOutcome::Removed:
    case PartOutcome::RemoveFailed:
        return "corrupt";
    case PartOutcome::Vanished:
        return "vanished";
    case PartOutcome::Unproven:
    case PartOutcome::Stopped:
        break;
    }
    return "unchecked";
}

// An entry's fields, or empty when the line is not one.
QStringList Fields(const QByteArray &line)
{
    const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
    // Six fields let callers index 0 to 5. Only the count, the size and the removed flag are
    // checked; the time and the verdict pass as they are.
    if (fields.size() != 6 || (fields.at(5) != QLatin1String("0") && fields.at(5) != QLatin1String("1")))
        return QStringList();
    bool number = false;
    fields.at(3).toLongLong(&number);
    return number ? fields : QStringList();
}

// Bytes read at once between two looks at the stop flag.
constexpr qint64 kReadChunk = 64 * 1024;

} // namespace

PartRecord::PartRecord(const QString &path, const std::atomic<bool> *stop) : path_(path)
{
    if (path_.isEmpty())
        return;
    if (!ReadNewest(stop))
        return;
    usable_ = true;
    for (const QByteArray &entry : entries_) {
        // ReadNewest keeps only lines that passed Fields, so the indexes below exist.
        const QStringList fields = Fields(entry);
        if (fields.at(4) == QLatin1String("corrupt") && fields.at(5) == QLatin1String("1"))
            removed_.insert(fields.at(1) + QLatin1Char('\t') + fields.at(2));
    }
}

bool PartRecord::ReadNewest(const std::atomic<bool> *stop)
{
    OwnFile file;
    switch (file.Open(Utf8(path_), OwnFile::Mode::Read)) {
    case OwnFile::OpenResult::Opened:
        break;
    case OwnFile::OpenResult::Missing:
        // No file yet is a good start: usable_ becomes true and Add can begin the record.
        return true;
    case OwnFile::OpenResult::NotPlain:
        LOG_WARNING << Utf8(path_) << " " << file.Error() << ": ignored, left as it is, no record kept this run";
        return false;
    case OwnFile::OpenResult::Failed:
        LOG_WARNING << Utf8(path_) << " not read, no record kept this run: " << file.Error();
        return false;
    }
    const qint64 size = file.Size();
    QByteArray header(kHeader.size(), '\0');
    if (size < 0 || (size >= kHeader.size() && file.ReadAt(0, header.data(), header.size()) != header.size())) {
        LOG_WARNING << Utf8(path_) << " not read, no record kept this run: " << file.Error();
        return false;
    }
    // A file shorter than the header, even an empty one, counts as foreign without its bytes being
    // read.
    if (size < kHeader.size() || header != kHeader) {
        LOG_WARNING << Utf8(path_) << " is not this tool's record of parts: ignored, left as it is";
        return false;
    }
    // Past the bound, from the byte before it: what comes before the first
    // line end is the line the bound cut, dropped.
    const bool cut = size - kMaxReadBytes > kHeader.size();
    // For a file of 1,100,000 bytes and the bound of 1,024,000, reading starts at 75,999, one byte
    // early. If that byte is a line end, only it is dropped below and the line after it is kept
    // whole; otherwise the drop runs to the end of the cut line.
    const qint64 from = cut ? size - kMaxReadBytes - 1 : kHeader.size();
    QByteArray tail(static_cast<int>(size - from), '\0');
    for (qint64 done = 0; done < tail.size();) {
        if (stop && stop->load()) {
            LOG_INFO << Utf8(path_) << " not read to its end, the run is stopping: no record kept this run";
            return false;
        }
        const qint64 got = file.ReadAt(from + done, tail.data() + done, qMin(kReadChunk, tail.size() - done));
        if (got <= 0) {
            LOG_WARNING << Utf8(path_) << " not read, no record kept this run: "
                        << (got < 0 ? file.Error() : std::string("it ended early"));
            return false;
        }
        done += got;
    }
    file.Close();

    // Taken before the cut below, which can leave tail empty and so hide a missing line end.
    tornEnd_ = !tail.isEmpty() && !tail.endsWith('\n');
    if (cut) {
        const int end = tail.indexOf('\n');
        tail = end < 0 ? QByteArray() : tail.mid(end + 1);
    }
    QList<QByteArray> lines = tail.split('\n');
    // The last piece is empty after a whole last line, else a torn one.
    lines.removeLast();
    int damaged = 0;
    for (const QByteArray &line : lines) {
        if (Fields(line).isEmpty())
            ++damaged;
        else
            entries_ << line;
    }
    const int dropped = qMax(0, entries_.size() - kMaxEntries);
    entries_.erase(entries_.begin(), entries_.begin() + dropped);

    if (tornEnd_)
        LOG_INFO << Utf8(path_) << ": its last line has no line end (a run ended while writing it): skipped";
    if (damaged > 0)
        LOG_WARNING << Utf8(path_) << ": damaged lines skipped and dropped, the rest kept: " << std::to_string(damaged);
    if (cut || dropped > 0) {
        LOG_INFO << Utf8(path_) << " is " << std::to_string(size)
                 << " bytes, more than the record grows to: its newest " << std::to_string(entries_.size())
                 << " entries kept";
    }
    // A torn end alone needs no rewrite, since the next Add starts with a line end. Anything
    // dropped does need one, so that the file and entries_ agree again.
    return damaged == 0 && !cut && dropped == 0 ? true : Rewrite(entries_.size());
}

bool PartRecord::Rewrite(int keep)
{
    // The oldest entries are at the front: keeping 1000 of 2000 erases the first 1000, and keeping
    // them all erases nothing.
    entries_.erase(entries_.begin(), entries_.begin() + qMax(0, entries_.size() - keep));
    QByteArray bytes = kHeader;
    for (const QByteArray &entry : entries_)
        bytes += entry + '\n';
    // A new file by a name of its own, put in the record's place by a rename,
    // which replaces the name and never writes where a link there points.
    const std::filesystem::path target = NativePath(Utf8(path_));
    const std::filesystem::path written = NativePath(
        Utf8(path_ + QStringLiteral(".%1.new").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
    std::string error;
    std::error_code failure;
    if (WriteNewFile(written, bytes.toStdString(), error)) {
        std::filesystem::rename(written, target, failure);
        if (!failure) {
            tornEnd_ = false;
            return true;
        }
        // The message is taken before the cleanup, because remove reuses failure and would
        // overwrite it.
        error = failure.message();
        std::filesystem::remove(written, failure);
    }
    LOG_WARNING << Utf8(path_) << " cannot be written, no record kept this run: " << error;
    usable_ = false;
    return false;
}

bool PartRecord::RemovedBefore(const QString &game, const QString &part) const
{
    return removed_.contains(game + QLatin1Char('\t') + part);
}

void PartRecord::Add(const QString &game, const QString &part, qint64 size, PartOutcome outcome)
{
    if (!usable_ || outcome == PartOutcome::Stopped)
        return;
    // At 2000 entries the newest 1000 stay and this one makes 1001, so 999 more fit before the
    // whole file is rewritten again.
    if (entries_.size() >= kMaxEntries) {
        LOG_INFO << Utf8(path_) << " holds " << std::to_string(entries_.size()) << " entries, its most: the oldest "
                 << std::to_string(entries_.size() - kMaxEntries / 2) << " dropped";
        if (!Rewrite(kMaxEntries / 2))
            return;
    }
    OwnFile file;
    const OwnFile::OpenResult opened = file.Open(Utf8(path_), OwnFile::Mode::Append);
    // An open that failed gives -1 and so shares the warning of a failed append below.
    const qint64 written = opened == OwnFile::OpenResult::Opened ? file.Size() : -1;
    if (opened == OwnFile::OpenResult::NotPlain) {
        LOG_WARNING << Utf8(path_) << " " << file.Error() << ": ignored, left as it is, no record kept this run";
        usable_ = false;
        return;
    }
    const QByteArray entry = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\t' + game.toUtf8() +
                             '\t' + part.toUtf8() + '\t' + QByteArray::number(size) + '\t' + Verdict(outcome) + '\t' +
                             (outcome == PartOutcome::Removed ? '1' : '0');
    // An empty file gets the header first. After a torn line a line end comes first, so that this
    // entry is not glued to the torn text.
    QByteArray line = written == 0 ? kHeader : tornEnd_ ? QByteArray("\n") : QByteArray();
    line += entry + '\n';
    if (written < 0 || !file.Append(line.constData(), static_cast<std::size_t>(line.size()))) {
        LOG_WARNING << Utf8(path_) << " cannot be written, no record kept this run: " << file.Error();
        usable_ = false;
        return;
    }
    tornEnd_ = false;
    // Added only once the append has succeeded, so entries_ never holds an entry that Rewrite
    // would count but the file lacks.
    entries_ << entry;
}

} // namespace kelvoy
