/*
 * Runs the writer program once per call, blocks until it ends, and reports success only for a
 * normal exit with code 0. The child's standard error goes to the test's own.
 */
#include "fixture_writer.h"

#include <QProcess>
#include <QStringList>

bool FixtureWriter::Write(const QString &rootDir, const QString &id, const QByteArray &key, const QByteArray &value)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(WriterPath(), {rootDir, id, QString::fromUtf8(key), QStringLiteral("-")});
    if (!writer.waitForStarted())
        return false;
    writer.write(value);
    // The "-" argument makes the child read its value up to end of file, so without this close it
    // would keep waiting.
    writer.closeWriteChannel();
    const bool written =
        writer.waitForFinished(30000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
    if (!written)
        qWarning("fixture writer: exit status %d, exit code %d, %s", int(writer.exitStatus()), writer.exitCode(),
                 qPrintable(writer.errorString()));
    return written;
}

bool FixtureWriter::Fill(const QString &rootDir, const QString &id, int count, int valueBytes)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(WriterPath(),
                 {QStringLiteral("--fill"), rootDir, id, QString::number(count), QString::number(valueBytes)});
    // Also false when the program could not be started.
    return writer.waitForFinished(300000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}
