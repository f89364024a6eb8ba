#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

// Everything observable about a directory tree that a reader could change:
// each entry's relative path, kind, permissions, size, mtime and bytes.
// Compare two captures with ==. Test thread only.
class DirectoryState {
public:
    static DirectoryState Capture(const QString &dir);

    bool operator==(const DirectoryState &other) const { return entries_ == other.entries_; }
    bool operator!=(const DirectoryState &other) const { return !(*this == other); }

    // One line per entry, for failure messages.
    QString Describe() const;

private:
    struct Entry {
        bool isDir = false;
        int permissions = 0;
        qint64 size = 0;
        QDateTime modified;
        QByteArray bytes;

        bool operator==(const Entry &o) const
        {
            return isDir == o.isDir && permissions == o.permissions && size == o.size && modified == o.modified &&
                   bytes == o.bytes;
        }
    };

    QMap<QString, Entry> entries_;
};
