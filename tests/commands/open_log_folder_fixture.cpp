/*
 * Turns the file of recorded starts into one list per start, and picks log records by their text.
 */
#include "open_log_folder_fixture.h"

#include <QDir>
#include <QFile>

QList<QStringList> RecordedStarts(const QString &file)
{
    QFile record(file);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> starts;
    QStringList current;
    for (const QByteArray &line : record.readAll().split('\n')) {
        // Only the end marker completes a start, so a test that polls while a record is being
        // written does not see half of it.
        if (line == "<end>") {
            starts << current;
            current.clear();
        } else if (!line.isEmpty()) {
            current << QString::fromUtf8(line);
        }
    }
    return starts;
}

QList<LogFile::Record> LogRecordsWith(const QString &logDir, const QString &text)
{
    const LogFile log = LogFile::Read(QDir(logDir).filePath(QStringLiteral("kelvoy.log")));
    QList<LogFile::Record> found;
    for (const LogFile::Record &record : log.Records())
        if (record.text.contains(text))
            found << record;
    return found;
}
