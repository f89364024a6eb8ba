/*
 * Drives the shell's taskbar object over COM for one window. The constructor joins COM, creates
 * the object and calls HrInit, and fills taskbar_ only after HrInit has succeeded. While taskbar_
 * is null both setters return false and leave the constructor's message in error_. A failed call
 * overwrites error_ and a later success does not clear it, so the text has meaning only after a
 * false return.
 */
#include "taskbar_progress.h"

#include <windows.h>
#include <shobjidl.h>

#include <cstdio>

#include "last_error.h"

namespace kelvoy {

namespace {

std::string Failure(const char *call, HRESULT hr)
{
    // Large enough for "0x", eight hex digits and the terminator, as in 0x80004005.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(call) + ": " + code + " " + ErrorText(static_cast<unsigned long>(hr));
}

TBPFLAG FlagOf(TaskbarState state)
{
    switch (state) {
    case TaskbarState::Normal:
        return TBPF_NORMAL;
    case TaskbarState::Error:
        return TBPF_ERROR;
    case TaskbarState::None:
        break;
    }
    return TBPF_NOPROGRESS;
}

} // namespace

TaskbarProgress::TaskbarProgress(void *window) : window_(window)
{
    const HRESULT joined = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE: the thread is already in the multi-threaded
    // apartment, which serves the object as well; nothing is owed then.
    comJoined_ = SUCCEEDED(joined);
    if (FAILED(joined) && joined != RPC_E_CHANGED_MODE) {
        error_ = Failure("CoInitializeEx", joined);
        return;
    }
    ITaskbarList3 *taskbar = nullptr;
    HRESULT hr = ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                    reinterpret_cast<void **>(&taskbar));
    if (FAILED(hr)) {
        error_ = Failure("CoCreateInstance(TaskbarList)", hr);
        return;
    }
    hr = taskbar->HrInit();
    if (FAILED(hr)) {
        error_ = Failure("ITaskbarList3::HrInit", hr);
        // taskbar_ is still null here, so the destructor would not release this reference.
        taskbar->Release();
        return;
    }
    taskbar_ = taskbar;
}

TaskbarProgress::~TaskbarProgress()
{
    // Release must come before CoUninitialize, as the object cannot be used once its thread has
    // left COM.
    if (taskbar_)
        static_cast<ITaskbarList3 *>(taskbar_)->Release();
    if (comJoined_)
        ::CoUninitialize();
}

bool TaskbarProgress::SetState(TaskbarState state)
{
    if (!taskbar_)
        return false; // error_ holds why it was not created
    const HRESULT hr =
        static_cast<ITaskbarList3 *>(taskbar_)->SetProgressState(static_cast<HWND>(window_), FlagOf(state));
    if (FAILED(hr)) {
        error_ = Failure("ITaskbarList3::SetProgressState", hr);
        return false;
    }
    return true;
}

bool TaskbarProgress::SetValue(int percent)
{
    if (!taskbar_)
        return false;
    // Clamped to the total of 100 passed below: -5 becomes 0 and 130 becomes 100.
    const ULONGLONG done = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<ULONGLONG>(percent);
    const HRESULT hr = static_cast<ITaskbarList3 *>(taskbar_)->SetProgressValue(static_cast<HWND>(window_), done, 100);
    if (FAILED(hr)) {
        error_ = Failure("ITaskbarList3::SetProgressValue", hr);
        return false;
    }
    return true;
}

} // namespace kelvoy
