/*
 * Gives the store tests a sample value, a way to alter a store's length field, a log kept in a
 * temporary folder and a reader run as a separate process. When the tests run as root, RunReader
 * drops to an unprivileged user, so OpenUpTo has to open the folders on its way first.
 */
#include "store_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "log_file.h"

#include "fixture_writer.h"
#include "log_manager.h"

using namespace kelvoy;

namespace storetest {

QByteArray LauncherValue()
{
    return "{\"persistentInstallPath\":\"/games/zund\",\"note\":\"" + QByteArray(400, 'n') + "\"}";
}

bool RaiseHeaderLength(const QString &dir)
{
    QFile file(DataPath(dir));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray head = file.read(4);
    if (head.size() != 4)
        return false;
    char raised[4];
    // Little-endian on any host: a length of 500 (f4 01 00 00) becomes 516 (04 02 00 00).
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(head.constData()) + 16, raised);
    // Reading moved the position to 4; without the seek the next field would be overwritten.
    return file.seek(0) && file.write(raised, 4) == 4;
}

QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

LogSession::LogSession()
{
    LogManager::Instance().Init(Std(dir_.filePath(QStringLiteral("kelvoy.log"))), 0);
    open_ = true;
}

LogSession::~LogSession()
{
    if (open_)
        LogManager::Instance().Uninit();
}

QString LogSession::Finish()
{
    if (open_)
        LogManager::Instance().Uninit();
    // Keeps the destructor, or a second Finish, from calling Uninit again.
    open_ = false;
    QFile file(dir_.filePath(QStringLiteral("kelvoy.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList Warnings(const QString &logText)
{
    return LogFile::Parse(logText.toUtf8()).Warnings();
}

bool IsRoot()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

ReaderRun RunReader(const QStringList &arguments, const QString &tmpDir)
{
    QString program = FixtureWriter::ReaderPath();
    QStringList args = arguments;
    if (IsRoot()) {
        // The reader's path goes in before program is replaced below, since setpriv runs the first
        // argument after its options.
        args = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                           QStringLiteral("--clear-groups"), program} +
               args;
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    }
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmpDir);
    reader.setProcessEnvironment(environment);
    reader.start(program, args);
    ReaderRun run;
    // False on a failed start, a crash or 60 seconds passing; exitCode means nothing then.
    run.finished = reader.waitForFinished(60000) && reader.exitStatus() == QProcess::NormalExit;
    run.exitCode = reader.exitCode();
    run.value = reader.readAllStandardOutput();
    run.errors = reader.readAllStandardError();
    return run;
}

bool OpenUpTo(const QString &path, const QString &top)
{
    // Mode 0755: others may list and enter, but not write.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
    QString current = QFileInfo(path).absoluteFilePath();
    const QString last = QFileInfo(top).absoluteFilePath();
    for (;;) {
        if (!QFile::setPermissions(current, open))
            return false;
        // Tested after the change, so top itself is opened too: from /t/a/b up to /t/a, b and then
        // a change. The "/" test ends the climb when top is not a parent of path.
        if (current == last || current == QStringLiteral("/"))
            return true;
        current = QFileInfo(current).absolutePath();
    }
}

} // namespace storetest
