#include "logind_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QMutexLocker>

namespace {

const QString kConnectionName = QStringLiteral("logind-stand-in");

} // namespace

LogindStandIn::~LogindStandIn()
{
    for (int fd : kept_)
        ::close(fd);
}

QList<QStringList> LogindStandIn::Calls() const
{
    QMutexLocker lock(&mutex_);
    return calls_;
}

int LogindStandIn::LastKept() const
{
    QMutexLocker lock(&mutex_);
    return kept_.isEmpty() ? -1 : kept_.last();
}

QDBusUnixFileDescriptor LogindStandIn::Inhibit(const QString &what, const QString &who, const QString &why,
                                               const QString &mode)
{
    int ends[2];
    // Close-on-exec keeps child processes from inheriting a write end, which would hold the pipe
    // open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return QDBusUnixFileDescriptor();
    // Since the wrapper duplicates the descriptor, the original must be closed here, or the read
    // end would never reach its end.
    QDBusUnixFileDescriptor handed(ends[1]); // a copy of its own
    ::close(ends[1]);
    // Both lists grow under one lock, so whoever sees a call counted also finds its descriptor.
    QMutexLocker lock(&mutex_);
    calls_.append({what, who, why, mode});
    kept_.append(ends[0]);
    return handed;
}

PrivateLogindBus::PrivateLogindBus() : standIn_(new LogindStandIn)
{
    standIn_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, standIn_, &QObject::deleteLater);
    thread_.start();
}

PrivateLogindBus::~PrivateLogindBus()
{
    if (bus_) {
        bus_.reset();
        QDBusConnection::disconnectFromBus(kConnectionName);
    }
    thread_.quit();
    thread_.wait();
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
}

QString PrivateLogindBus::Service()
{
    return QStringLiteral("org.freedesktop.login1");
}

bool PrivateLogindBus::Start(QString *why)
{
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000)) {
        *why = QStringLiteral("no D-Bus daemon could be started: %1").arg(daemon_.errorString());
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits in 100 ms slices for a whole line, for up to about 10 s, and stops early if the daemon
    // exits.
    while (!daemon_.canReadLine() && daemon_.state() != QProcess::NotRunning && waited.elapsed() < 10000)
        daemon_.waitForReadyRead(100);
    const QByteArray address = daemon_.readLine().trimmed();
    if (address.isEmpty()) {
        *why = QStringLiteral("the D-Bus daemon gave no address: %1")
                   .arg(QString::fromLocal8Bit(daemon_.readAllStandardError()));
        return false;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // From here Started() is true even if connecting fails, so the tests fail instead of skipping.
    bus_ =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QString::fromUtf8(address), kConnectionName));
    if (!bus_->isConnected()) {
        *why = QStringLiteral("the stand-in cannot connect: %1").arg(bus_->lastError().message());
        return false;
    }
    if (!bus_->registerObject(QStringLiteral("/org/freedesktop/login1"), standIn_, QDBusConnection::ExportAllSlots) ||
        !bus_->registerService(Service())) {
        *why = QStringLiteral("the stand-in cannot register: %1").arg(bus_->lastError().message());
        return false;
    }
    return true;
}

bool PipeClosed(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // A hang-up wakes poll although only POLLIN is requested; a timeout gives 0. The read then
    // tells end of file (0) from a byte (1).
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    char byte;
    return ::read(fd, &byte, 1) == 0;
}
