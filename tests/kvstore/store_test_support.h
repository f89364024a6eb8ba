#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

// Helpers shared by the snapshot tests: the launcher's value, paths of a
// store's two files, the log facility opened on a file of the test's own, and
// the value reader run as a separate process (as nobody when the test runs as
// root, so that permissions apply). Test thread only.
namespace storetest {

inline std::string Std(const QString &text)
{
    return text.toUtf8().toStdString();
}

inline QByteArray Bytes(const std::string &text)
{
    return QByteArray(text.data(), int(text.size()));
}

// Long enough that the store's data part has a few hundred bytes.
QByteArray LauncherValue();

inline QString DataPath(const QString &dir)
{
    return dir + QStringLiteral("/gamedata.dat");
}
inline QString CrcPath(const QString &dir)
{
    return dir + QStringLiteral("/gamedata.dat.crc");
}

// Raises the store's data length field (the first 4 bytes of its data file)
// by 16, as a crash between MMKV's two length writes leaves it; the .crc keeps
// the old length.
bool RaiseHeaderLength(const QString &dir);

// Names every entry directly in dir, hidden ones too.
QStringList Entries(const QString &dir);

// The log facility on "<dir>/kelvoy.log" for the lifetime of this object.
class LogSession {
public:
    LogSession();
    ~LogSession();
    LogSession(const LogSession &) = delete;
    LogSession &operator=(const LogSession &) = delete;

    QString Dir() const { return dir_.path(); }
    // Closes the facility and returns the file's text.
    QString Finish();

private:
    QTemporaryDir dir_;
    bool open_ = false;
};

// The texts of a log's warning lines.
QStringList Warnings(const QString &logText);

// True when running as root: permissions then need an unprivileged reader.
bool IsRoot();

struct ReaderRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray value;
    QByteArray errors;
};

// Runs kvstore_value_reader with the arguments (options, root, id, key) and
// TMPDIR set to tmpDir, as nobody when root; the caller makes every folder
// the reader needs accessible to it.
ReaderRun RunReader(const QStringList &arguments, const QString &tmpDir);

// Makes path and its parents up to and including top traversable by all.
bool OpenUpTo(const QString &path, const QString &top);

} // namespace storetest
