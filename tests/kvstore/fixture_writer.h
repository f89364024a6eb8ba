#pragma once

#include <QByteArray>
#include <QString>

// Drives the kvstore_fixture_writer program: stores written by it come from
// another process, in multi-process mode, as the launcher writes them.
// Test thread only.
class FixtureWriter {
public:
    // Stores value under key in store id at rootDir; true when the writer
    // exited with 0.
    static bool Write(const QString &rootDir, const QString &id, const QByteArray &key, const QByteArray &value);

    // Fills store id at rootDir with count keys of valueBytes bytes each.
    static bool Fill(const QString &rootDir, const QString &id, int count, int valueBytes);

    static QString WriterPath() { return QStringLiteral(KVSTORE_FIXTURE_WRITER); }
    static QString ReaderPath() { return QStringLiteral(KVSTORE_VALUE_READER); }
};
