/*
 * Lists the processor descriptions and returns the size of the first level-2 cache that holds
 * data; a refusal by the system ends in 0.
 */
#include "cpu_cache.h"

#include <vector>

#include <windows.h>

namespace kelvoy {

std::int64_t Level2CacheBytes()
{
    DWORD bytes = 0;
    // With no buffer the call has to fail with ERROR_INSUFFICIENT_BUFFER, which leaves the needed
    // byte count in bytes; any other outcome gives nothing to read.
    if (::GetLogicalProcessorInformation(nullptr, &bytes) || ::GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        bytes == 0)
        return 0;
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
    if (!::GetLogicalProcessorInformation(entries.data(), &bytes))
        return 0;
    const size_t count = bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
    for (size_t i = 0; i < count; ++i) {
        const SYSTEM_LOGICAL_PROCESSOR_INFORMATION &entry = entries[i];
        if (entry.Relationship == RelationCache && entry.Cache.Level == 2 &&
            (entry.Cache.Type == CacheData || entry.Cache.Type == CacheUnified))
            return static_cast<std::int64_t>(entry.Cache.Size);
    }
    return 0;
}

} // namespace kelvoy
