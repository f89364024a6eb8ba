#include "cpu_cache.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

namespace kelvoy {

namespace {

// The first line of a small sysfs file, or empty.
std::string FirstLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

std::int64_t Level2CacheBytesIn(const std::string &sysfs)
{
    const std::string cache = sysfs + "/devices/system/cpu/cpu0/cache/index";
    // The indexes are dense from 0; a few more than any CPU has.
    for (int index = 0; index < 16; ++index) {
        const std::string folder = cache + std::to_string(index) + "/";
        const std::string level = FirstLine(folder + "level");
        if (level.empty())
            break;
        const std::string type = FirstLine(folder + "type");
        if (level == "2" && (type == "Data" || type == "Unified"))
            return CacheSizeText(FirstLine(folder + "size"));
    }
    return 0;
}

std::int64_t Level2CacheBytes()
{
#ifdef _SC_LEVEL2_CACHE_SIZE
    const long bytes = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (bytes > 0)
        return bytes;
#endif
    return Level2CacheBytesIn("/sys");
}

} // namespace kelvoy
