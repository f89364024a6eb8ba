#include "log_manager.h"

#include "log_level.h"
#include "native_path.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <mutex>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "debugger_output.h"

namespace {

constexpr std::size_t kMaxFileSize = 20971520;
constexpr std::size_t kMaxFiles = 10;
constexpr std::size_t kQueueSize = 8192;
constexpr const char *kPattern = "[%Y-%m-%d %H:%M:%S.%e %z][%P:%t][%l]%v";

spdlog::filename_t ToFilename(const std::string &utf8)
{
#ifdef SPDLOG_WCHAR_FILENAMES
    return kelvoy::NativePath(utf8).wstring();
#else
    return utf8;
#endif
}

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
    const std::filesystem::file_status status = std::filesystem::status(kelvoy::NativePath(dir), ec);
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

// Opens path for appending as spdlog will, creating it when missing, and
// closes it again: spdlog's own failure names no cause of its own.
bool CanAppend(const std::string &path, std::string &cause)
{
    std::FILE *file = nullptr;
    if (spdlog::details::os::fopen_s(&file, ToFilename(path), SPDLOG_FILENAME_T("ab")) || !file) {
        cause = std::generic_category().message(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

// The rotating file sink on path, or null with the cause in cause: the
// folder's when it is no folder, else the file's name and the system's words.
spdlog::sink_ptr OpenFileSink(const std::string &path, std::string &cause)
{
    const std::string dir = DirectoryPart(path);
    if (dir.empty()) {
        cause = "no folder in the log file's path";
        return nullptr;
    }
    if (!IsFolder(dir, cause))
        return nullptr;
    if (!CanAppend(path, cause)) {
        cause = BaseName(path) + ": " + cause;
        return nullptr;
    }
    try {
        return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(ToFilename(path), kMaxFileSize, kMaxFiles, false);
    } catch (const spdlog::spdlog_ex &e) {
        cause = e.what();
        return nullptr;
    }
}

// Each formatted line to the debugger attached to the process, asked per
// line (spdlog 1.10's msvc sink writes whether or not a debugger listens).
// Nothing listens outside Windows.
class DebuggerOutputSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        if (!kelvoy::DebuggerAttached())
            return;
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        kelvoy::WriteToDebugger(std::string(formatted.data(), formatted.size()));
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

    spdlog::init_thread_pool(kQueueSize, 1);
    auto logger = std::make_shared<spdlog::async_logger>("Main", sinks.begin(), sinks.end(), spdlog::thread_pool(),
                                                         spdlog::async_overflow_policy::block);
    spdlog::set_default_logger(logger);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::local, std::string("\r\n")));

    for (int i = 0; i < 6; ++i)
        logger->info("");
    logger->info("********************* Log Begin *********************");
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
