#pragma once

#include <string>

namespace kelvoy {

// What a window's taskbar button shows besides its icon.
enum class TaskbarState {
    None,   // no progress (TBPF_NOPROGRESS)
    Normal, // the value, in the usual colour
    Error,  // the value, marked as failed
};

// The progress on one window's taskbar button, through the shell's
// ITaskbarList3. Created, used and destroyed on the thread that owns the
// window: COM is initialised there (as an apartment thread, or joined as it
// already is) for the object's lifetime. A call the taskbar refuses (no
// taskbar, a button not created yet, Wine's partial shell) returns false
// with the cause in Error(); nothing is thrown and the window is not
// affected. POSIX: there is no such button; every call does nothing and
// succeeds.
class TaskbarProgress {
public:
    // window: the top-level window's HWND.
    explicit TaskbarProgress(void *window);
    ~TaskbarProgress();

    bool SetState(TaskbarState state);
    // percent of 100; the state is left as it is.
    bool SetValue(int percent);
    const std::string &Error() const { return error_; }

    TaskbarProgress(const TaskbarProgress &) = delete;
    TaskbarProgress &operator=(const TaskbarProgress &) = delete;

private:
    void *window_;
    void *taskbar_ = nullptr; // ITaskbarList3, when it could be created
    bool comJoined_ = false;  // CoInitializeEx succeeded: CoUninitialize is owed
    std::string error_;
};

} // namespace kelvoy
