#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The tool's log file read back as records. A line reads
// "[date][pid:tid][level]" followed either by a banner or nothing (written by
// the facility itself) or by "[file:line][function]:text" (a log statement).
// Test thread only.
class LogFile {
public:
    struct Record {
        QString level;
        QString file;    // a statement's source file name
        QString text;    // the banner, or the statement's text after "]:"
        QString message; // all after "[date][pid:tid][level]"
        bool statement = false;
    };

    // Reads and parses path; an empty log when it cannot be read.
    static LogFile Read(const QString &path);
    // Parses the bytes of whole lines of a log file.
    static LogFile Parse(const QByteArray &bytes);

    const QVector<Record> &Records() const { return records_; }
    // Lines that do not end with CR LF or do not have the shape above.
    const QStringList &Malformed() const { return malformed_; }
    // "level|text" for each record that is not an empty prefix-only line;
    // with a file name, for that source file's statements only.
    QStringList Messages(const QString &file = QString()) const;
    // The texts of the warning records.
    QStringList Warnings() const;
    int EmptyLineCount() const;
    bool Contains(const QString &text) const;

private:
    QVector<Record> records_;
    QStringList malformed_;
};
