#pragma once

#include <string>

namespace kelvoy {

// The process-wide log facility: one rotating file written by spdlog's
// background thread, or, when that thread cannot start, by each thread that
// logs. Init and Uninit run on the GUI thread (Init before any other thread
// of ours starts, Uninit after the worker has stopped); Log and the getters
// may be called from any thread in between.
class LogManager {
public:
    static LogManager &Instance();

    // Opens the facility on the UTF-8 file path with the given threshold and
    // returns whether it is on; a call while on changes nothing and returns
    // true. The file is opened as the tool's own (OwnFile), as are
    // the new ones its rotation starts. When the path's directory is not a
    // folder or the file cannot be opened for appending, the facility stays
    // off and the cause, in the system's words, goes to reason (may be null);
    // the file's name leads it when the file is to blame ("kelvoy.log:
    // Permission denied", "kelvoy.log: is a link, not followed"). When the
    // log's own thread cannot start, the facility is on without it, and its
    // first line after the begin banner says so.
    bool Init(const std::string &path, int level, std::string *reason = nullptr);
    // Writes the end banner, drains the queue and closes the file.
    void Uninit();

    int GetLevel() const { return level_; }
    // The log file's directory (UTF-8, separators as configured); empty when off.
    std::string GetLogDir() const { return logDir_; }

    // Writes one line "[<file's base name>:<line>][<function>]:<text>". Control
    // characters in the three strings are written escaped, so a value read from
    // disk cannot break its line or forge another one, in the file or on a
    // terminal: bytes below 0x20 and 0x7f as \n, \r, \t or \xNN (two lower-case
    // hex digits); the C1 controls U+0080..U+009F (NEL, U+0085, among them), the
    // line separator U+2028 and the paragraph separator U+2029 as \uNNNN (four
    // lower-case hex digits). Backslashes and all other UTF-8 are written as
    // they are.
    void Log(int level, const std::string &file, int line, const std::string &function, const std::string &text);

    LogManager(const LogManager &) = delete;
    LogManager &operator=(const LogManager &) = delete;

private:
    LogManager() = default;
    ~LogManager() = default;

    int level_ = 0;
    bool initialised_ = false;
    std::string logDir_;
};

} // namespace kelvoy
