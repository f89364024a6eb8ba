// The log facility on Windows: a log folder whose path has Chinese
// characters, CR LF line ends, rotation with wide file names, and the
// debugger-output sink that writes only while a debugger is attached.
// Run as "test_log_facility --test-case=<case>", one case a process: the
// facility is one per process. "test_log_facility child_log <folder>" is the
// child process that debugger_attached starts and debugs.

#include "log_line.h"
#include "log_manager.h"
#include "win_util.h"
#include "wintest_doctest.h"

#include <mutex>

using namespace kelvoy;

namespace {

const std::wstring kLogFolder = L"日志 目录";
const char kMarker[] = " kelvoy-windows-log-marker";

std::wstring MakeLogFolder(const wintest::TempDir &temp)
{
    const std::wstring dir = temp.Path() + L"\\" + kLogFolder;
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void OpenLog(const std::wstring &dir)
{
    LogManager::Instance().Init(wintest::Utf8(dir + L"\\kelvoy.log"), LOG_LEVEL_TRACE);
}

std::vector<std::wstring> Entries(const std::wstring &dir)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// The entries' names in UTF-8, separated by " | ", for failure messages.
std::string Listing(const std::vector<std::wstring> &names)
{
    std::string text;
    for (const auto &name : names)
        text += (text.empty() ? "" : " | ") + wintest::Utf8(name);
    return text;
}

// Every line ends with CR LF: no LF without CR before it, no lone CR.
bool AllLinesCrLf(const std::string &text)
{
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return false;
    }
    return true;
}

// The file lands under the Chinese folder name (no ANSI-garbled twin),
// with its banners and our line, every line ending in CR LF.
TEST_CASE("chinese_folder")
{
    wintest::TempDir temp(L"log");
    const std::wstring dir = MakeLogFolder(temp);
    OpenLog(dir);
    CHECK_MESSAGE(LogManager::Instance().GetLogDir() == wintest::Utf8(dir), "log folder as configured");
    LOG_INFO << kMarker << std::string(u8" 中文 text");
    LogManager::Instance().Uninit();

    const auto top = Entries(temp.Path());
    CHECK_MESSAGE((top.size() == 1 && top[0] == kLogFolder),
                  "only the Chinese folder in the parent; found: " << Listing(top));
    const auto files = Entries(dir);
    CHECK_MESSAGE((files.size() == 1 && files[0] == L"kelvoy.log"),
                  "only kelvoy.log in the folder; found: " << Listing(files));
    bool read = false;
    const std::string text = wintest::ReadBytes(dir + L"\\kelvoy.log", &read);
    CHECK_MESSAGE(read, "kelvoy.log readable at its UTF-16 path");
    CHECK_MESSAGE(text.find("********************* Log Begin *********************\r\n") != std::string::npos,
                  "begin banner");
    CHECK_MESSAGE(text.find(std::string("]:") + kMarker + u8" 中文 text\r\n") != std::string::npos,
                  "our line, UTF-8 text intact");
    CHECK_MESSAGE(text.find("********************* Log End *********************\r\n") != std::string::npos,
                  "end banner");
    CHECK_MESSAGE(AllLinesCrLf(text), "every line ends with CR LF");
}

// A log that cannot be opened leaves the facility off, and Init says why:
// a file where the log folder should be, then a folder named kelvoy.log.
TEST_CASE("refused_with_cause")
{
    wintest::TempDir temp(L"log");
    const std::wstring dir = MakeLogFolder(temp);
    const std::wstring blocker = temp.Path() + L"\\file";
    REQUIRE_MESSAGE(wintest::WriteBytes(blocker, ""), "a file named like the folder");
    std::string reason;
    CHECK_MESSAGE(!LogManager::Instance().Init(wintest::Utf8(blocker + L"\\kelvoy.log"), LOG_LEVEL_TRACE, &reason),
                  "no log below a file");
    CHECK_MESSAGE(!reason.empty(), "a cause is given");
    CHECK_MESSAGE(LogManager::Instance().GetLogDir().empty(), "no log folder while off");

    REQUIRE_MESSAGE(::CreateDirectoryW((dir + L"\\kelvoy.log").c_str(), nullptr) != 0, "a folder named kelvoy.log");
    reason.clear();
    CHECK_MESSAGE(!LogManager::Instance().Init(wintest::Utf8(dir + L"\\kelvoy.log"), LOG_LEVEL_TRACE, &reason),
                  "no log in place of a folder");
    CHECK_MESSAGE(reason.rfind("kelvoy.log: ", 0) == 0, "the file leads the cause: " << reason);
    CHECK_MESSAGE(reason.size() > 12, "the system's words follow: " << reason);
    LogManager::Instance().Uninit();
    CHECK_MESSAGE(wintest::FileSize(blocker) == 0, "the file is left as it was");
}

// A link named kelvoy.log (a reparse point) leaves the facility off, and
// Init says why: nothing is appended to the file it points at, nor made
// where it points once that is gone. Windows itself only: Wine makes no
// links.
TEST_CASE("link_refused")
{
    wintest::TempDir temp(L"log");
    const std::wstring dir = MakeLogFolder(temp);
    const std::wstring users = dir + L"\\notes.txt";
    const std::wstring link = dir + L"\\kelvoy.log";
    REQUIRE_MESSAGE(wintest::WriteBytes(users, "the user's\n"), "a file of the user's");
    // Wine 8's CreateSymbolicLinkW makes nothing and says it did: the
    // attributes tell.
    ::CreateSymbolicLinkW(link.c_str(), users.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    REQUIRE_MESSAGE((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)),
                    "a link named kelvoy.log (needs Windows: developer mode or the right to make links)");
    std::string reason;
    CHECK_MESSAGE(!LogManager::Instance().Init(wintest::Utf8(link), LOG_LEVEL_TRACE, &reason), "no log through a link");
    CHECK_MESSAGE(reason == "kelvoy.log: is a link, not followed", "the cause: " << reason);
    CHECK_MESSAGE(wintest::FileSize(users) == 11, "the user's file is left as it was");

    REQUIRE_MESSAGE(::DeleteFileW(users.c_str()) != 0, "the link now dangles");
    reason.clear();
    CHECK_MESSAGE(!LogManager::Instance().Init(wintest::Utf8(link), LOG_LEVEL_TRACE, &reason),
                  "no log through a dangling link");
    CHECK_MESSAGE(reason == "kelvoy.log: is a link, not followed", "the cause: " << reason);
    CHECK_MESSAGE(wintest::FileSize(users) < 0, "nothing made where the link points");
    LogManager::Instance().Uninit();
}

// Crossing 20,971,520 bytes renames the file to kelvoy.1.log under the
// Chinese folder and goes on in a new kelvoy.log; neither exceeds the limit.
TEST_CASE("rotation")
{
    const long long limit = 20971520;
    wintest::TempDir temp(L"log");
    const std::wstring dir = MakeLogFolder(temp);
    OpenLog(dir);
    const std::string filler(8000, 'x');
    for (int i = 0; i < 2700; ++i) // about 21.6 MB in all
        LOG_INFO << kMarker << filler;
    LOG_INFO << " last line";
    LogManager::Instance().Uninit();

    const long long current = wintest::FileSize(dir + L"\\kelvoy.log");
    const long long rotated = wintest::FileSize(dir + L"\\kelvoy.1.log");
    CAPTURE(current);
    CAPTURE(rotated);
    CHECK_MESSAGE(rotated > 0, "kelvoy.1.log exists under the Chinese folder");
    CHECK_MESSAGE(current > 0, "a new kelvoy.log was started");
    CHECK_MESSAGE((rotated <= limit && current <= limit), "no file above the limit");
    CHECK_MESSAGE(rotated + 8000 > limit, "rotation happened only near the limit");
    CHECK_MESSAGE(wintest::FileSize(dir + L"\\kelvoy.2.log") < 0, "only one rotation");
    const std::string tail = wintest::ReadBytes(dir + L"\\kelvoy.log");
    CHECK_MESSAGE(tail.find("]: last line\r\n") != std::string::npos, "the newest lines are in kelvoy.log");
    CHECK_MESSAGE(AllLinesCrLf(tail), "kelvoy.log lines end with CR LF");
}

// What OutputDebugString raises in this process, seen by a vectored
// exception handler before any debugger or frame handler.
std::mutex gSeenLock;
std::vector<std::string> gSeen;

LONG CALLBACK SeeDebugOutput(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        const auto *text = reinterpret_cast<const char *>(record->ExceptionInformation[1]);
        std::lock_guard<std::mutex> lock(gSeenLock);
        gSeen.emplace_back(text ? text : "");
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

bool SeenContains(const std::string &needle)
{
    std::lock_guard<std::mutex> lock(gSeenLock);
    for (const auto &text : gSeen)
        if (text.find(needle) != std::string::npos)
            return true;
    return false;
}

// With no debugger attached the debugger-output sink emits nothing, and the
// file sink still writes every line. The probe shows the handler does see
// debugger output when there is some, so "nothing seen" means nothing sent.
TEST_CASE("debugger_silent")
{
    CHECK_MESSAGE(!::IsDebuggerPresent(), "no debugger attached");
    void *handler = ::AddVectoredExceptionHandler(1, SeeDebugOutput);
    ::OutputDebugStringA("kelvoy-probe");
    CHECK_MESSAGE(SeenContains("kelvoy-probe"), "debugger output is observable in this process");

    wintest::TempDir temp(L"log");
    const std::wstring dir = MakeLogFolder(temp);
    OpenLog(dir);
    for (int i = 0; i < 3; ++i)
        LOG_INFO << kMarker;
    LogManager::Instance().Uninit();
    ::RemoveVectoredExceptionHandler(handler);

    CHECK_MESSAGE(!SeenContains(kMarker), "no log line went to the debugger output");
    CHECK_MESSAGE(!SeenContains("Log Begin"), "no banner went to the debugger output");
    const std::string text = wintest::ReadBytes(dir + L"\\kelvoy.log");
    std::size_t lines = 0;
    for (std::size_t at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at + 1))
        ++lines;
    CHECK_MESSAGE(lines == 3u, "the file has all three lines");
}

// Child side of debugger_attached: logs under the given folder and exits.
int ChildLog(const std::wstring &dir)
{
    OpenLog(dir);
    LOG_INFO << kMarker;
    LogManager::Instance().Uninit();
    return ::IsDebuggerPresent() ? 0 : 3;
}

// Runs the child as its debugger; returns the debug strings it sent.
std::vector<std::string> DebugChild(const std::wstring &dir, int &exitCode)
{
    std::vector<std::string> strings;
    exitCode = -1;
    wintest::Child child(wintest::ProgramDir() + L"\\test_log_facility.exe", {L"child_log", dir}, true);
    if (!child.Started())
        return strings;
    bool firstBreak = true;
    for (;;) {
        DEBUG_EVENT event{};
        if (!::WaitForDebugEvent(&event, INFINITE))
            break;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT && firstBreak)
                firstBreak = false;
            else
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            const auto &info = event.u.DebugString;
            std::string text(info.nDebugStringLength, '\0');
            SIZE_T got = 0;
            if (!info.fUnicode &&
                ::ReadProcessMemory(child.Process(), info.lpDebugStringData, text.data(), text.size(), &got))
                strings.push_back(text.substr(0, got));
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            exitCode = static_cast<int>(event.u.ExitProcess.dwExitCode);
            break;
        default:
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
            break;
    }
    return strings;
}

// With a debugger attached, each line goes to the debugger output too,
// formatted as in the file.
TEST_CASE("debugger_attached")
{
    wintest::TempDir temp(L"log");
    const std::wstring dir = MakeLogFolder(temp);
    int exitCode = -1;
    const std::vector<std::string> strings = DebugChild(dir, exitCode);
    CHECK_MESSAGE(exitCode == 0, "child ran under the debugger and saw it attached");
    bool found = false;
    for (const auto &text : strings)
        found = found || (text.find(std::string("]:") + kMarker) != std::string::npos);
    CHECK_MESSAGE(found, "the log line reached the debugger output");
    const std::string file = wintest::ReadBytes(dir + L"\\kelvoy.log");
    CHECK_MESSAGE(file.find(kMarker) != std::string::npos, "and the file");
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::wstring> args = wintest::Arguments();
    if (args.size() == 3 && args[1] == L"child_log")
        return ChildLog(args[2]);
    doctest::Context context(argc, argv);
    return wintest::RunTests(context);
}
