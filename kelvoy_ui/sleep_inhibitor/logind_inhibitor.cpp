/*
 * Holds logind's sleep lock as a single descriptor, with fd_ at -1 while nothing is held. Take
 * gives up at the first step that fails and sets fd_ only at the end, so a failed call leaves
 * nothing to close. Release, which the destructor also runs, closes it.
 */
#include "logind_inhibitor.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

namespace kelvoy {

namespace {

// How long the call may wait for logind, which answers in milliseconds.
constexpr int kAnswerTimeoutMs = 1000;

} // namespace

LogindInhibitor::~LogindInhibitor()
{
    Release();
}

bool LogindInhibitor::Take(QString *why)
{
    if (fd_ >= 0)
        return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        *why = QStringLiteral("no system bus: %1").arg(bus.lastError().message());
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Inhibit reads its four strings by position: what, who, why, mode.
    call << QStringLiteral("sleep") << QStringLiteral("Dunmarrow") << QStringLiteral("checking game archive parts")
         << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *why = QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage());
        return false;
    }
    // value(0) yields an invalid QVariant when the reply carries no arguments, so an empty reply
    // fails the check below instead of reading out of range.
    const QVariant first = reply.arguments().value(0);
    const QDBusUnixFileDescriptor handed = first.value<QDBusUnixFileDescriptor>();
    if (!first.canConvert<QDBusUnixFileDescriptor>() || !handed.isValid()) {
        *why = QStringLiteral("logind answered Inhibit without a file descriptor");
        return false;
    }
    // A copy of our own: Qt's copies close with the reply, this one only
    // when released.
    fd_ = ::fcntl(handed.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        *why = QStringLiteral("the inhibitor's descriptor could not be kept: %1")
                   .arg(QString::fromLocal8Bit(::strerror(errno)));
        return false;
    }
    return true;
}

bool LogindInhibitor::Release()
{
    if (fd_ < 0)
        return false;
    ::close(fd_);
    // Back to -1 so that a second Release, such as the destructor's, cannot close a number the
    // system has since reused.
    fd_ = -1;
    return true;
}

} // namespace kelvoy
