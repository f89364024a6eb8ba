/*
 * Turns the log's bytes into records and answers questions about them. Parse cuts the input into
 * lines and sorts them into records_ or malformed_; the query methods then walk records_ in file
 * order without changing it. A line that fails the shape check is kept apart, so Messages,
 * Warnings and Contains do not see it.
 */
#include "log_file.h"

#include <QFile>
#include <QRegularExpression>

LogFile LogFile::Read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LogFile();
    return Parse(file.readAll());
}

LogFile LogFile::Parse(const QByteArray &bytes)
{
    LogFile log;
    // For "[d][12:34][info][a.cpp:7][f]:hi", prefix gives the level info and the rest
    // "[a.cpp:7][f]:hi"; statement then splits that rest into the file a.cpp and the text hi.
    static const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]+\\]\\[\\d+:\\d+\\]\\[(\\w+)\\](.*)$"));
    static const QRegularExpression statement(QStringLiteral("^\\[([^\\]]*):\\d+\\]\\[[^\\]]*\\]:(.*)$"));
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // Splitting on the line feed leaves one piece after the last line end: empty when the
        // bytes end with a whole line, otherwise an unfinished line, which counts as malformed.
        if (i == lines.size() - 1) {
            if (!line.isEmpty())
                log.malformed_ << QString::fromUtf8(line);
            break;
        }
        if (!line.endsWith('\r')) {
            log.malformed_ << QString::fromUtf8(line);
            continue;
        }
        line.chop(1);
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch head = prefix.match(text);
        if (!head.hasMatch()) {
            log.malformed_ << text;
            continue;
        }
        Record record;
        record.level = head.captured(1);
        const QString rest = head.captured(2);
        record.message = rest;
        const QRegularExpressionMatch body = statement.match(rest);
        record.statement = body.hasMatch();
        record.file = record.statement ? body.captured(1) : QString();
        record.text = record.statement ? body.captured(2) : rest;
        log.records_ << record;
    }
    return log;
}

QStringList LogFile::Messages(const QString &file) const
{
    QStringList messages;
    for (const Record &record : records_) {
        if (!file.isEmpty() && record.file != file)
            continue;
        // Only a record with neither statement nor text is skipped; a statement that logged an
        // empty text still yields "level|".
        if (record.statement || !record.text.isEmpty())
            messages << record.level + QLatin1Char('|') + record.text;
    }
    return messages;
}

QStringList LogFile::Warnings() const
{
    QStringList warnings;
    for (const Record &record : records_) {
        if (record.level == QLatin1String("warning"))
            warnings << record.text;
    }
    return warnings;
}

int LogFile::EmptyLineCount() const
{
    int count = 0;
    for (const Record &record : records_) {
        if (!record.statement && record.text.isEmpty())
            ++count;
    }
    return count;
}

bool LogFile::Contains(const QString &text) const
{
    for (const Record &record : records_) {
        if (record.text.contains(text))
            return true;
    }
    return false;
}
