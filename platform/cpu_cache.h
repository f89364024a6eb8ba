#pragma once

#include <cstdint>
#include <string>

// The caches of the CPU the process runs on, as the system reports them. Any
// thread; it only asks the system.
namespace kelvoy {

// The bytes of one core's level-2 cache (data or unified) of the first CPU;
// 0 where the system cannot say. Linux: sysconf(_SC_LEVEL2_CACHE_SIZE), else
// the cache descriptions under /sys/devices/system/cpu/cpu0/cache. Windows:
// GetLogicalProcessorInformation (Wine passes on Linux's figures).
std::int64_t Level2CacheBytes();

#ifndef _WIN32
// Linux: the level-2 cache of cpu0 from <sysfs>/devices/system/cpu/cpu0/cache/
// index*/ (level, type and size; sysfs is "/sys" but for a test's copy): 0
// when none of level 2 holds data or none is described.
std::int64_t Level2CacheBytesIn(const std::string &sysfs);
#endif

// The text of a sysfs cache "size" file as Linux writes it ("512K", "1024K",
// "32M", plain bytes without a suffix): bytes, 0 for anything else.
std::int64_t CacheSizeText(const std::string &text);

} // namespace kelvoy
