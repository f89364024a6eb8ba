#include "veskkv/veskkv_data.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "kvstore/veskkv.h"
#include "log/log_line.h"
#include "veskkv/store_snapshot.h"

namespace {

const int kMmkvLogError = 3;
const char kDefaultId[] = "veskkv.default";

// A launcher writing in single-process mode takes no lock, so a copy can catch
// it half-way; such a copy fails MMKV's checksum and is taken again.
const int kSnapshotAttempts = 3;
const std::chrono::milliseconds kRetryPause(50);

// The whole-job read on a snapshot: prepare, check the copy, open, size, read,
// close. Nothing when the copy fails MMKV's own validity check (a torn copy
// of a store caught mid-write), so the caller can take it again.
std::optional<std::string> ReadValue(const std::string &id, const std::string &rootDir, const std::string &key)
{
    veskkv_initialize(rootDir.c_str(), kMmkvLogError, nullptr);
    if (!veskkv_is_file_valid(id.c_str(), rootDir.c_str()))
        return std::nullopt;

    std::string result;
    const veskkv_handle handle = veskkv_open(id.c_str(), "", rootDir.c_str(), true);
    uint64_t size = 0;
    if (veskkv_value_size(handle, key.c_str(), &size) == VESKKV_OK) {
        std::vector<char> buffer(static_cast<size_t>(size), '\0');
        uint64_t written = 0;
        if (veskkv_read_bytes(handle, key.c_str(), buffer.data(), buffer.size(), &written) == VESKKV_OK)
            result.assign(buffer.data(), static_cast<size_t>(written));
    }
    veskkv_close(handle);
    return result;
}

} // namespace

std::string VeskkvData::GetDataValue(const std::string &id, const std::string &rootDir, const std::string &key)
{
    const std::string storeId = id.empty() ? std::string(kDefaultId) : id;
    for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(kRetryPause);
        StoreSnapshot snapshot;
        if (!snapshot.Take(rootDir, storeId))
            return std::string();
        if (std::optional<std::string> value = ReadValue(storeId, snapshot.Dir(), key))
            return *value;
    }
    return std::string();
}

bool VeskkvData::SetDataValue(const std::string &id, const std::string &rootDir, const std::string &key,
                              const std::string &value)
{
    veskkv_initialize(rootDir.c_str(), kMmkvLogError, nullptr);
    const veskkv_handle handle = veskkv_open(id.c_str(), "", rootDir.c_str(), true);
    const int32_t code = veskkv_write_bytes(handle, key.c_str(), value.data(), value.size());
    LOG_INFO << " veskkv errcode is " << std::to_string(code);
    veskkv_close(handle);
    return code == VESKKV_OK;
}
