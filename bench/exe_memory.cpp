/*
 * Measures the memory of one run of a GUI program by starting a copy of it against a private Xvfb
 * display and reading its figures from /proc. MeasureExeMemory drives the steps in a fixed order:
 * temporary folder, server, child environment, tool, polling of the tool's log, then status and
 * maps, which have to be read before the tool is killed because /proc/<pid> goes away with the
 * process. StartServer, ReadProc and StatusKiB signal failure by an empty or negative value, and
 * the driver turns that into ok and error in the result.
 */
#include "exe_memory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

namespace bench {

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kRunTimeoutMs = 600000; // a whole edition of sparse parts, each hashed twice
// After the "finished" line the window queues its completion dialog; the
// peak is read once that is on screen too.
constexpr int kDialogSettleMs = 2000;

void End(QProcess &process)
{
    // Lets callers end a process that failed to start or has already exited, as the path after a
    // failed StartServer does.
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

// A "Name:   1234 kB" field of /proc/<pid>/status, or -1.
long StatusKiB(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name + ':')) {
            // For "VmHWM:\t  1234 kB" the name and colon are cut off, simplified() turns the tab
            // and padding into single spaces, and the first field "1234" is converted.
            const QList<QByteArray> fields = line.mid(name.size() + 1).simplified().split(' ');
            bool ok = false;
            const long value = fields.value(0).toLong(&ok);
            return ok ? value : -1;
        }
    }
    return -1;
}

// libGL and libGLX are linked in anyway; Mesa's driver is what GLX loads.
bool MapsMesaDriver(const QByteArray &maps)
{
    for (const char *library : {"/libGLX_mesa", "_dri.so"}) {
        if (maps.contains(library))
            return true;
    }
    return false;
}

QByteArray ReadProc(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QString::fromLatin1(name)));
    // A file that cannot be opened reads as empty, which StatusKiB reports as -1 and
    // MapsMesaDriver as false.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts Xvfb on the first free display; the display (":N") or empty.
QString StartServer(QProcess &server)
{
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setStandardErrorFile(QProcess::nullDevice());
    // With -displayfd 1 the server picks the display itself and writes its number to standard
    // output, which is why that channel is kept apart from the discarded error output.
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
    if (!server.waitForStarted(kStartTimeoutMs))
        return QString();
    QElapsedTimer timer;
    timer.start();
    QByteArray number;
    // Waits for the newline and not just for a digit, since a read may deliver only the "1" of
    // "12\n". That input gives ":12".
    while (!number.contains('\n') && timer.elapsed() < kStartTimeoutMs && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    return number.contains('\n') ? QStringLiteral(":") + QString::fromLatin1(number.trimmed()) : QString();
}

} // namespace

ExeMemory MeasureExeMemory(const QString &exe, const QString &glIntegration,
                           const std::function<bool(const QString &appData)> &prepare)
{
    ExeMemory result;
    QTemporaryDir folder;
    const QString appData = folder.filePath(QStringLiteral("appdata"));
    const QString copy = folder.filePath(QStringLiteral("kelvoy_ui"));
    const QString log = folder.filePath(QStringLiteral("log/kelvoy.log"));
    if (!folder.isValid() || !QFile::copy(exe, copy) || !QDir().mkpath(appData)) {
        result.error = QStringLiteral("cannot copy %1 into a temporary folder").arg(exe);
        return result;
    }
    if (prepare && !prepare(appData)) {
        result.error = QStringLiteral("cannot prepare the application-data folder");
        return result;
    }

    // Declared after folder, so the process objects are destroyed before the temporary folder is
    // removed.
    QProcess server;
    const QString display = StartServer(server);
    if (display.isEmpty()) {
        result.error = QStringLiteral("Xvfb did not start");
        End(server);
        return result;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited values could steer the tool to another display or platform plugin, and a leftover
    // GL setting would defeat an empty glIntegration.
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_XCB_GL_INTEGRATION"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("APPDATA"), appData);
    if (!glIntegration.isEmpty())
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), glIntegration);

    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.setWorkingDirectory(folder.path());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // Nobody reads the tool's output here, and a full pipe would block it.
    tool.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    tool.start(copy, QStringList());
    if (!tool.waitForStarted(kStartTimeoutMs)) {
        result.error = QStringLiteral("the tool did not start: ") + tool.errorString();
        End(server);
        return result;
    }

    bool finished = false;
    while (!finished && tool.state() == QProcess::Running && timer.elapsed() < kRunTimeoutMs) {
        QThread::msleep(50);
        QFile file(log);
        // Until the tool has created its log the open fails, which counts as not finished yet.
        finished = file.open(QIODevice::ReadOnly) && file.readAll().contains("[repair res issues] finished");
    }
    // Taken before the settling pause, so that pause is not part of the run time.
    result.seconds = timer.nsecsElapsed() / 1e9;
    if (finished) {
        QThread::msleep(kDialogSettleMs);
        // Both memory figures come from this one snapshot.
        const QByteArray status = ReadProc(tool.processId(), "status");
        result.peakKiB = StatusKiB(status, "VmHWM");
        result.residentKiB = StatusKiB(status, "VmRSS");
        result.mesaDriver = MapsMesaDriver(ReadProc(tool.processId(), "maps"));
        result.ok = tool.state() == QProcess::Running && result.peakKiB > 0;
        if (!result.ok)
            result.error = QStringLiteral("cannot read /proc/<pid>/status of the tool");
    } else {
        result.error = tool.state() == QProcess::Running ? QStringLiteral("no \"finished\" in the log in time")
                                                         : QStringLiteral("the tool exited before its run finished");
    }
    End(tool);
    End(server);
    return result;
}

} // namespace bench
