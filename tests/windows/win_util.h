#pragma once

#include <string>
#include <vector>

#include <windows.h>

// Small Win32 helpers shared by the Windows test programs. Paths are UTF-16
// (std::wstring) wherever they touch the system; UTF-8 only where our
// libraries take it. Single thread unless stated.
namespace wintest {

std::wstring Wide(const std::string &utf8);
std::string Utf8(const std::wstring &wide);

bool IsDirectory(const std::wstring &path);
bool IsFile(const std::wstring &path);
// The whole file's bytes; ok (when given) tells whether it could be read.
std::string ReadBytes(const std::wstring &path, bool *ok = nullptr);
bool WriteBytes(const std::wstring &path, const std::string &bytes);
// File size in bytes, or -1 when the file cannot be opened.
long long FileSize(const std::wstring &path);

// The folder that holds this program (no trailing separator).
std::wstring ProgramDir();
// This process's arguments as UTF-16, argv[0] included.
std::vector<std::wstring> Arguments();

// A fresh folder under the user's temporary folder whose name is
// "kelvoy <label> <pid>-<n>"; removed with everything in it on destruction.
class TempDir {
public:
    explicit TempDir(const std::wstring &label);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool IsValid() const { return !path_.empty(); }
    const std::wstring &Path() const { return path_; }

private:
    std::wstring path_;
};

// A started child process; Wait() returns its exit code (or -1).
class Child {
public:
    // Starts program with the arguments, quoted for CommandLineToArgvW.
    // debugged: started under this process as its debugger (the caller must
    // then run the debug loop on this thread instead of Wait()).
    Child(const std::wstring &program, const std::vector<std::wstring> &args, bool debugged = false);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool Started() const { return process_ != nullptr; }
    HANDLE Process() const { return process_; }
    int Wait();

private:
    HANDLE process_ = nullptr;
};

// A named manual-reset event, shared by name between a test and its child.
class NamedEvent {
public:
    explicit NamedEvent(const std::wstring &name);
    ~NamedEvent();
    NamedEvent(const NamedEvent &) = delete;
    NamedEvent &operator=(const NamedEvent &) = delete;

    void Set();
    // Waits until set or until the child process ends first; true when set.
    bool WaitWhileAlive(HANDLE child);
    // Waits with no end; true when set.
    bool Wait();

private:
    HANDLE event_ = nullptr;
};

} // namespace wintest
