/*
 * Walks a directory tree and keeps what it finds in a map, so that captures taken before and after
 * an operation can be compared. Describe renders the same map as text.
 */
#include "directory_state.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

DirectoryState DirectoryState::Capture(const QString &dir)
{
    DirectoryState state;
    const QDir root(dir);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        Entry entry;
        entry.isDir = info.isDir();
        entry.permissions = static_cast<int>(info.permissions());
        // What a file system reports as a folder's size varies, so folders count as 0.
        entry.size = info.isDir() ? 0 : info.size();
        entry.modified = info.fileTime(QFileDevice::FileModificationTime);
        if (!entry.isDir) {
            QFile file(info.filePath());
            // A file that cannot be opened keeps empty bytes; its size still counts.
            if (file.open(QIODevice::ReadOnly))
                entry.bytes = file.readAll();
        }
        // Relative keys leave the root's own location out of the comparison.
        state.entries_.insert(root.relativeFilePath(info.filePath()), entry);
    }
    return state;
}

QString DirectoryState::Describe() const
{
    QString text;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        // Shows at most the first 8 bytes, as 16 hex digits.
        text += QStringLiteral("%1 %2 %3 %4 %5\n")
                    .arg(it.key(), it->isDir ? QStringLiteral("dir") : QStringLiteral("file"))
                    .arg(it->size)
                    .arg(it->modified.toString(Qt::ISODateWithMs))
                    .arg(QString::fromLatin1(it->bytes.toHex().left(16)));
    }
    return text;
}
