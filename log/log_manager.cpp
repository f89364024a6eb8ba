#include "log_manager.h"

#include "log_level.h"
#include "native_path.h"
#include "private_files.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "debugger_output.h"

namespace kelvoy {

namespace {

constexpr std::size_t kMaxFileSize = 20971520;
constexpr std::size_t kMaxFiles = 10;
constexpr std::size_t kQueueSize = 8192;
constexpr const char *kPattern = "[%Y-%m-%d %H:%M:%S.%e %z][%P:%t][%l]%v";

// Appends text with every control character written as a visible escape, so
// no value can end a line or forge one, in a file or on a terminal: bytes
// below 0x20 and 0x7f as \n, \r, \t or \xNN; the UTF-8 forms of the C1 range
// U+0080..U+009F (NEL among them) and of U+2028 and U+2029 as \uNNNN (four
// lower-case hex digits). Backslashes and all other bytes, valid UTF-8 or
// not, are kept as they are.
void AppendEscaped(std::string &out, const std::string &text)
{
    static const char kHex[] = "0123456789abcdef";
    const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto appendU = [&out](unsigned int code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(code >> shift) & 0x0f];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = at(i);
        if (byte == 0xc2 && i + 1 < text.size() && at(i + 1) >= 0x80 && at(i + 1) <= 0x9f) {
            appendU(at(i + 1));
            i += 1;
        } else if (byte == 0xe2 && i + 2 < text.size() && at(i + 1) == 0x80 &&
                   (at(i + 2) == 0xa8 || at(i + 2) == 0xa9)) {
            appendU(0x2000u | (at(i + 2) & 0x3fu));
            i += 2;
        } else if (byte >= 0x20 && byte != 0x7f) {
            out += text[i];
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
}

std::string DirectoryPart(const std::string &path)
{
    const auto pos = path.find_last_of("\\/");
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string BaseName(const std::string &path)
{
    const auto pos = path.find_last_of("\\/");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// True when dir is a folder (or a link to one); else the cause in cause.
bool IsFolder(const std::string &dir, std::string &cause)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(NativePath(dir), ec);
    if (status.type() == std::filesystem::file_type::directory)
        return true;
    if (status.type() == std::filesystem::file_type::not_found)
        cause = std::make_error_code(std::errc::no_such_file_or_directory).message();
    else if (ec)
        cause = ec.message();
    else
        cause = std::make_error_code(std::errc::not_a_directory).message();
    return false;
}

// The log file path, and its rotated names path.1 ... path.<kMaxFiles> with
// the number before the extension (kelvoy.1.log), opened as the tool's own
// file (OwnFile): spdlog's file sinks fopen the name and so write
// through a link in its place. A line that would take the file past
// kMaxFileSize first renames the files one number up (the oldest goes) and
// starts the file anew. A rename moves a link standing at a rotated name,
// never what it points at. When the rotation fails or the new file cannot be
// opened (a link or another non-file has taken its name), the open file goes
// on, under whatever name it has then, with a line saying why, and the next
// try comes after another kMaxFileSize bytes. Any thread (the sink's mutex).
class RotatingOwnFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens path for appending; false with the cause in cause.
    bool Open(const std::string &path, std::string &cause)
    {
        path_ = path;
        if (file_.Open(path, OwnFile::Mode::Append) != OwnFile::OpenResult::Opened) {
            cause = file_.Error();
            return false;
        }
        const std::int64_t size = file_.Size();
        written_ = size > 0 ? static_cast<std::size_t>(size) : 0;
        return true;
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        if (written_ > 0 && written_ + formatted.size() > kMaxFileSize) {
            const std::string failure = Rotate();
            if (!failure.empty()) {
                spdlog::memory_buf_t note;
                formatter_->format(spdlog::details::log_msg(msg.time, spdlog::source_loc{}, msg.logger_name,
                                                            spdlog::level::warn, spdlog::string_view_t(failure)),
                                   note);
                Write(note);
            }
        }
        Write(formatted);
    }
    // Each line goes to the system as it is written: nothing is buffered here.
    void flush_() override {}

private:
    void Write(const spdlog::memory_buf_t &bytes)
    {
        if (file_.Append(bytes.data(), bytes.size()))
            written_ += bytes.size();
    }

    std::string Rotated(std::size_t number) const
    {
        const std::size_t dot = path_.find_last_of('.');
        const std::size_t slash = path_.find_last_of("\\/");
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return path_ + "." + std::to_string(number);
        return path_.substr(0, dot) + "." + std::to_string(number) + path_.substr(dot);
    }

    // Renames the files one number up and opens path anew; the line to
    // write, or empty when all went well.
    std::string Rotate()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (std::size_t number = kMaxFiles; number > 0; --number) {
            const fs::path from = NativePath(number == 1 ? path_ : Rotated(number - 1));
            const fs::path to = NativePath(Rotated(number));
            if (!fs::exists(fs::symlink_status(from, ec)))
                continue;
            // Only a file or a link is dropped to make room, never a folder.
            const fs::file_type there = fs::symlink_status(to, ec).type();
            if (there == fs::file_type::regular || there == fs::file_type::symlink)
                fs::remove(to, ec);
            fs::rename(from, to, ec);
            if (ec && number == 1) {
                written_ = 0;
                return "[log_manager.cpp:" + std::to_string(__LINE__) +
                       "][RotatingOwnFileSink::Rotate]:" + BaseName(path_) + " not rotated (" + ec.message() +
                       "): this file goes on";
            }
        }
        OwnFile next;
        if (next.Open(path_, OwnFile::Mode::Append) != OwnFile::OpenResult::Opened) {
            written_ = 0;
            return "[log_manager.cpp:" + std::to_string(__LINE__) +
                   "][RotatingOwnFileSink::Rotate]:" + BaseName(path_) + " " + next.Error() + ": the log goes on in " +
                   BaseName(Rotated(1));
        }
        file_ = std::move(next);
        written_ = 0;
        return std::string();
    }

    std::string path_;
    OwnFile file_;
    std::size_t written_ = 0;
};

// The rotating file sink on path, or null with the cause in cause: the
// folder's when it is no folder, else the file's name and what is wrong with
// it: the system's words, or that a link or another non-file stands there.
spdlog::sink_ptr OpenFileSink(const std::string &path, std::string &cause)
{
    const std::string dir = DirectoryPart(path);
    if (dir.empty()) {
        cause = "no folder in the log file's path";
        return nullptr;
    }
    if (!IsFolder(dir, cause))
        return nullptr;
    auto sink = std::make_shared<RotatingOwnFileSink>();
    if (!sink->Open(path, cause)) {
        cause = BaseName(path) + ": " + cause;
        return nullptr;
    }
    return sink;
}

// Each formatted line to the debugger attached to the process, asked per
// line (spdlog 1.10's msvc sink writes whether or not a debugger listens).
// Nothing listens outside Windows.
class DebuggerOutputSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        if (!DebuggerAttached())
            return;
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        WriteToDebugger(std::string(formatted.data(), formatted.size()));
    }
    void flush_() override {}
};

} // namespace

LogManager &LogManager::Instance()
{
    // Never destroyed: static destructors and threads ending during exit may still log.
    static LogManager *const instance = new LogManager();
    return *instance;
}

bool LogManager::Init(const std::string &path, int level, std::string *reason)
{
    if (initialised_)
        return true;
    level_ = level;
    logDir_.clear();

    std::string cause;
    spdlog::sink_ptr file = OpenFileSink(path, cause);
    if (!file) {
        if (reason)
            *reason = cause;
        return false;
    }
    initialised_ = true;
    logDir_ = DirectoryPart(path);
    std::vector<spdlog::sink_ptr> sinks{file, std::make_shared<DebuggerOutputSink>()};

    // A process at its thread limit cannot start the log's own thread: then
    // each line is written by the thread that logs it, through the same sinks
    // (each has its own mutex).
    std::shared_ptr<spdlog::logger> logger;
    std::string noThread;
    try {
        spdlog::init_thread_pool(kQueueSize, 1);
        logger = std::make_shared<spdlog::async_logger>("Main", sinks.begin(), sinks.end(), spdlog::thread_pool(),
                                                        spdlog::async_overflow_policy::block);
    } catch (const std::system_error &error) {
        noThread = error.code().message();
    } catch (const std::exception &error) {
        noThread = error.what();
    }
    if (!noThread.empty())
        logger = std::make_shared<spdlog::logger>("Main", sinks.begin(), sinks.end());
    spdlog::set_default_logger(logger);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::local, std::string("\r\n")));

    for (int i = 0; i < 6; ++i)
        logger->info("");
    logger->info("********************* Log Begin *********************");
    if (!noThread.empty()) {
        Log(LOG_LEVEL_WARNING, __FILE__, __LINE__, "LogManager::Init",
            "the log's own thread could not start (" + noThread + "): this run writes its log without it");
    }
    return true;
}

void LogManager::Uninit()
{
    if (!initialised_)
        return;
    spdlog::default_logger_raw()->info("********************* Log End *********************");
    initialised_ = false;
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger> &l) { l->flush_on(spdlog::level::trace); });
    spdlog::drop_all();
    spdlog::shutdown();
    logDir_.clear();
}

void LogManager::Log(int level, const std::string &file, int line, const std::string &function, const std::string &text)
{
    if (!initialised_)
        return;
    if (level < LOG_LEVEL_TRACE || level > LOG_LEVEL_CRITICAL)
        return;
    const auto pos = file.find_last_of("\\/");
    const std::string base = pos == std::string::npos ? file : file.substr(pos + 1);

    std::string message;
    message.reserve(base.size() + function.size() + text.size() + 16);
    message += '[';
    AppendEscaped(message, base);
    message += ':';
    message += std::to_string(line);
    message += "][";
    AppendEscaped(message, function);
    message += "]:";
    AppendEscaped(message, text);
    spdlog::default_logger_raw()->log(static_cast<spdlog::level::level_enum>(level), spdlog::string_view_t(message));
}

} // namespace kelvoy
