#pragma once

#include <memory>

#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

class QDBusConnection;

// logind's Manager as far as Inhibit goes: answers with the write end of a
// new pipe and keeps the read end, which reaches its end once every copy of
// the descriptor handed out is closed. Lives on a thread of its own, so it
// answers while the caller's thread waits for the reply.
class LogindStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~LogindStandIn() override;

    // Each call's arguments, in order. Any thread.
    QList<QStringList> Calls() const;
    // The read end of the last descriptor handed out, or -1. Any thread.
    int LastKept() const;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode);

private:
    mutable QMutex mutex_;
    QList<QStringList> calls_;
    QList<int> kept_;
};

// A dbus-daemon of the test's own, made the process's system bus
// (DBUS_SYSTEM_BUS_ADDRESS, before the process's first use of that bus),
// with the stand-in registered on it as org.freedesktop.login1. GUI (test)
// thread; stops the daemon when destroyed.
class PrivateLogindBus {
public:
    PrivateLogindBus();
    ~PrivateLogindBus();

    // Starts the daemon and registers the stand-in. False with the cause in
    // *why when no daemon could be started (the test skips then); a failure
    // after that is a failed test, also false.
    bool Start(QString *why);
    LogindStandIn &StandIn() { return *standIn_; }
    // The stand-in's own connection, to take its name off the bus and back.
    QDBusConnection &Bus() { return *bus_; }
    bool Started() const { return bus_ != nullptr; }

    static QString Service();

private:
    QProcess daemon_;
    QThread thread_;
    LogindStandIn *standIn_;
    std::unique_ptr<QDBusConnection> bus_;
};

// Whether fd reaches its end (every write end closed) within timeoutMs.
bool PipeClosed(int fd, int timeoutMs);
