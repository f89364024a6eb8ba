#pragma once

#include <QString>

namespace kelvoy {

// A "sleep" inhibitor of systemd-logind, in "block" mode: while the
// descriptor logind hands out is held open the system does not suspend;
// closing it releases the inhibitor. Reached over the system bus
// (QDBusConnection::systemBus(), whose address DBUS_SYSTEM_BUS_ADDRESS
// overrides). One thread at a time: Take may wait for the bus without a
// limit while connecting (see logind_sleep_block.h), so a window's thread
// does not call it.
class LogindInhibitor {
public:
    LogindInhibitor() = default;
    // Releases an inhibitor still held.
    ~LogindInhibitor();

    // Asks logind for the inhibitor, waiting at most a second for its answer.
    // True when held (also when it already was); false with the cause in
    // *why when there is no system bus, no logind on it, or logind refuses.
    bool Take(QString *why);
    // Closes the descriptor. True when one was held.
    bool Release();

    LogindInhibitor(const LogindInhibitor &) = delete;
    LogindInhibitor &operator=(const LogindInhibitor &) = delete;

private:
    int fd_ = -1;
};

} // namespace kelvoy
