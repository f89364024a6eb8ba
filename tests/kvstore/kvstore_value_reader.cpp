// Prints VeskkvData::GetDataValue(id, rootDir, key) to standard output as raw
// bytes. Lets a test read a store from another process, e.g. as another user.
//
//   kvstore_value_reader [--log <file>] [--file-size-limit <bytes>] <rootDir> <id> <key>
//       --log: opens the log facility on file first (warnings and above),
//              closes it before exiting.
//       --file-size-limit: no file this process writes may grow beyond
//              bytes (RLIMIT_FSIZE; POSIX only), as on a full disk.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#endif

#include "log_level.h"
#include "log_manager.h"
#include "veskkv_data.h"

using namespace kelvoy;

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string logFile;
    [[maybe_unused]] long long sizeLimit = -1; // applied on POSIX only
    while (args.size() >= 2 && (args[0] == "--log" || args[0] == "--file-size-limit")) {
        if (args[0] == "--log")
            logFile = args[1];
        else
            sizeLimit = std::atoll(args[1].c_str());
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 3) {
        std::fputs("usage: kvstore_value_reader [--log <file>] [--file-size-limit <bytes>] <rootDir> <id> <key>\n",
                   stderr);
        return 1;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#else
    if (sizeLimit >= 0) {
        // A write past the limit then fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(sizeLimit), static_cast<rlim_t>(sizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
    }
#endif
    if (!logFile.empty())
        LogManager::Instance().Init(logFile, LOG_LEVEL_WARNING);
    const std::string value = VeskkvData::GetDataValue(args[1], args[0], args[2]);
    if (!logFile.empty())
        LogManager::Instance().Uninit();
    std::fwrite(value.data(), 1, value.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
}
