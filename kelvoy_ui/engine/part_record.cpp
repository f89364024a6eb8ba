#include "part_record.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "log_line.h"
#include "utf8.h"

namespace {

const QByteArray kHeader = QByteArrayLiteral("# dunmarrow part record 1\n");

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
    if (fields.size() != 6 || (fields.at(5) != QLatin1String("0") && fields.at(5) != QLatin1String("1")))
        return QStringList();
    bool number = false;
    fields.at(3).toLongLong(&number);
    return number ? fields : QStringList();
}

} // namespace

PartRecord::PartRecord(const QString &path) : path_(path)
{
    if (path_.isEmpty())
        return;
    QFile file(path_);
    if (!file.exists()) {
        usable_ = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_WARNING << Utf8(path_) << " not read, no record kept this run: " << Utf8(file.errorString());
        return;
    }
    const QByteArray all = file.readAll();
    file.close();
    if (!all.startsWith(kHeader)) {
        LOG_WARNING << Utf8(path_) << " is not this tool's record of parts: ignored, left as it is";
        return;
    }
    QList<QByteArray> lines = all.mid(kHeader.size()).split('\n');
    // The last piece is empty after a whole last line, or a torn one.
    lines.removeLast();
    QList<QByteArray> entries;
    for (const QByteArray &line : lines) {
        const QStringList fields = Fields(line);
        if (fields.isEmpty()) {
            LOG_WARNING << Utf8(path_) << " is damaged: ignored, left as it is";
            return;
        }
        entries << line;
        if (fields.at(4) == QLatin1String("corrupt") && fields.at(5) == QLatin1String("1"))
            removed_.insert(fields.at(1) + QLatin1Char('\t') + fields.at(2));
    }
    usable_ = true;
    if (entries.size() < kMaxEntries)
        return;
    // Room for this run's entries: the oldest go, in one atomic replacement.
    QSaveFile trimmed(path_);
    QByteArray kept = kHeader;
    for (int i = entries.size() - kMaxEntries / 2; i < entries.size(); ++i)
        kept += entries.at(i) + '\n';
    if (!trimmed.open(QIODevice::WriteOnly) || trimmed.write(kept) != kept.size() || !trimmed.commit()) {
        LOG_WARNING << Utf8(path_) << " cannot be written, no record kept this run: " << Utf8(trimmed.errorString());
        usable_ = false;
    }
}

bool PartRecord::RemovedBefore(const QString &game, const QString &part) const
{
    return removed_.contains(game + QLatin1Char('\t') + part);
}

void PartRecord::Add(const QString &game, const QString &part, qint64 size, PartOutcome outcome)
{
    if (!usable_ || outcome == PartOutcome::Stopped)
        return;
    QFile file(path_);
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        LOG_WARNING << Utf8(path_) << " cannot be written, no record kept this run: " << Utf8(file.errorString());
        usable_ = false;
        return;
    }
    QByteArray line = fresh ? kHeader : QByteArray();
    line += QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\t' + game.toUtf8() + '\t' +
            part.toUtf8() + '\t' + QByteArray::number(size) + '\t' + Verdict(outcome) + '\t' +
            (outcome == PartOutcome::Removed ? '1' : '0') + '\n';
    if (file.write(line) != line.size() || !file.flush()) {
        LOG_WARNING << Utf8(path_) << " cannot be written, no record kept this run: " << Utf8(file.errorString());
        usable_ = false;
    }
}
