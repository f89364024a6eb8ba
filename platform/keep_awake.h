#pragma once

#include <string>

namespace kelvoy {

// Keeps the system from sleeping while held; the display may still turn off.
// Windows: the calling thread's execution state
// (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED)). That state
// belongs to the thread that sets it, so Hold, Release and the destructor
// must all run on one thread. POSIX: nothing (logind's inhibitor needs D-Bus,
// which this Qt-free seam has not; the window takes it).
class KeepAwake {
public:
    KeepAwake() = default;
    // Releases a hold still taken.
    ~KeepAwake();

    // Takes the hold. True when the system is now kept awake by this object
    // (also when it already was); false when it is not: with the cause in
    // Error() when the system refused, with Error() empty where there is
    // nothing to take (POSIX).
    bool Hold();
    // Gives the hold back. True when one was taken.
    bool Release();
    const std::string &Error() const { return error_; }

    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;

private:
    bool held_ = false;
    std::string error_;
};

} // namespace kelvoy
