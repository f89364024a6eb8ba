#include "log_manager.h"

#include "log_level.h"
#include "native_path.h"

#include <filesystem>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#ifdef _WIN32
#include <spdlog/sinks/msvc_sink.h>
#include <windows.h>
#endif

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

#ifdef _WIN32
// spdlog 1.10's msvc sink writes whether or not a debugger listens; later
// versions grew a check for it. Ours asks IsDebuggerPresent() per line.
class DebuggerOutputSink final : public spdlog::sinks::msvc_sink_mt {
protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        if (::IsDebuggerPresent())
            spdlog::sinks::msvc_sink_mt::sink_it_(msg);
    }
};
#endif

} // namespace

LogManager &LogManager::Instance()
{
    // Never destroyed: static destructors and threads ending during exit may still log.
    static LogManager *const instance = new LogManager();
    return *instance;
}

void LogManager::Init(const std::string &path, int level)
{
    if (initialised_)
        return;
    initialised_ = true;
    level_ = level;

    const std::string dir = DirectoryPart(path);
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(kelvoy::NativePath(dir), ec)) {
        initialised_ = false;
        return;
    }

    std::vector<spdlog::sink_ptr> sinks;
    try {
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            ToFilename(path), kMaxFileSize, kMaxFiles, false));
    } catch (const spdlog::spdlog_ex &) {
        // The directory exists but the file cannot be opened: stay off, as for a
        // missing directory.
        initialised_ = false;
        return;
    }
    logDir_ = dir;
#ifdef _WIN32
    sinks.push_back(std::make_shared<DebuggerOutputSink>());
#endif

    spdlog::init_thread_pool(kQueueSize, 1);
    auto logger = std::make_shared<spdlog::async_logger>(
        "Main", sinks.begin(), sinks.end(), spdlog::thread_pool(),
        spdlog::async_overflow_policy::block);
    spdlog::set_default_logger(logger);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        kPattern, spdlog::pattern_time_type::local, std::string("\r\n")));

    for (int i = 0; i < 6; ++i)
        logger->info("");
    logger->info("********************* Log Begin *********************");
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
}

void LogManager::Log(int level, const std::string &file, int line, const std::string &function,
                     const std::string &text)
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
    spdlog::default_logger_raw()->log(static_cast<spdlog::level::level_enum>(level),
                                      spdlog::string_view_t(message));
}
