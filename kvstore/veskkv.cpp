#include "veskkv.h"

#include <MMKV.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "native_path.h"

namespace {

std::mutex g_registryMutex;
std::unordered_map<veskkv_handle, int32_t> g_registry;

// MMKV keeps its instance table from the first initializeMMKV on; before that
// an open would dereference MMKV's uninitialised globals.
std::atomic<bool> g_initialized{false};

// MMKV hands its log handler a std::string; ours takes C text, so MMKV gets a
// trampoline and the caller's handler is kept here.
std::atomic<veskkv_log_handler> g_logHandler{nullptr};

void ForwardLog(MMKVLogLevel level, const char *file, int line, const char *function, const std::string &message)
{
    const veskkv_log_handler handler = g_logHandler.load();
    if (handler)
        handler(static_cast<int>(level), file, line, function, message.c_str());
}

// MMKV's error handler returns its decision; ours only hears of the error,
// and the decision stays MMKV's default.
std::atomic<veskkv_error_handler> g_errorHandler{nullptr};

MMKVRecoverStrategic ForwardError(const std::string &id, MMKVErrorType type)
{
    const veskkv_error_handler handler = g_errorHandler.load();
    if (handler)
        handler(id.c_str(), type == MMKVCRCCheckFail ? VESKKV_ERROR_CRC_CHECK_FAIL : VESKKV_ERROR_FILE_LENGTH);
    return OnErrorDiscard;
}

std::string Text(const char *text)
{
    return text ? std::string(text) : std::string();
}

// UTF-8 to the path form MMKV takes: UTF-16 on Windows, unchanged elsewhere.
MMKVPath_t ToMmkvPath(const char *utf8)
{
    return kelvoy::NativePath(Text(utf8)).native();
}

// The handle check: 0 when the handle is registered with a positive count,
// else 2 (an entry with count 0 is dropped on the way).
int32_t CheckHandle(veskkv_handle handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto entry = g_registry.find(handle);
    if (entry == g_registry.end())
        return VESKKV_BAD_HANDLE;
    if (entry->second == 0) {
        g_registry.erase(entry);
        return VESKKV_BAD_HANDLE;
    }
    return VESKKV_OK;
}

MMKV *Store(veskkv_handle handle)
{
    return static_cast<MMKV *>(handle);
}

} // namespace

bool veskkv_initialize(const char *rootDir, int logLevel, veskkv_log_handler handler)
{
    const MMKVPath_t root = ToMmkvPath(rootDir);
    if (root.empty())
        return false;
    g_logHandler.store(handler);
    MMKV::initializeMMKV(root, static_cast<MMKVLogLevel>(logLevel), handler ? ForwardLog : nullptr);
    g_initialized.store(true);
    return true;
}

void veskkv_set_error_handler(veskkv_error_handler handler)
{
    g_errorHandler.store(handler);
    if (handler)
        MMKV::registerErrorHandler(ForwardError);
    else
        MMKV::unRegisterErrorHandler();
}

veskkv_handle veskkv_open(const char *id, const char *cryptKey, const char *rootDir, bool multiProcess)
{
    if (!g_initialized.load())
        return nullptr;
    std::string storeId = Text(id);
    if (storeId.empty())
        storeId = VESKKV_DEFAULT_ID;
    std::string key = Text(cryptKey);
    MMKVPath_t root = ToMmkvPath(rootDir);
    const MMKVMode mode = multiProcess ? MMKV_MULTI_PROCESS : MMKV_SINGLE_PROCESS;

    MMKV *store = MMKV::mmkvWithID(storeId, mode, key.empty() ? nullptr : &key, root.empty() ? nullptr : &root);
    if (!store)
        return nullptr;

    std::lock_guard<std::mutex> lock(g_registryMutex);
    ++g_registry[store];
    return store;
}

int32_t veskkv_value_size(veskkv_handle handle, const char *key, uint64_t *size)
{
    const int32_t check = CheckHandle(handle);
    if (check != VESKKV_OK)
        return check;
    if (!key || !Store(handle)->containsKey(key))
        return VESKKV_NO_KEY;
    if (!size)
        return VESKKV_NULL_SIZE;
    *size = Store(handle)->getBytes(key).length();
    return VESKKV_OK;
}

int32_t veskkv_read_bytes(veskkv_handle handle, const char *key, void *buffer, uint64_t capacity, uint64_t *written)
{
    const int32_t check = CheckHandle(handle);
    if (check != VESKKV_OK)
        return check;
    if (!key || !Store(handle)->containsKey(key))
        return VESKKV_NO_KEY;
    const mmkv::MMBuffer value = Store(handle)->getBytes(key);
    const uint64_t count = capacity < value.length() ? capacity : value.length();
    if (count > 0)
        std::memcpy(buffer, value.getPtr(), static_cast<size_t>(count));
    if (written)
        *written = count;
    return VESKKV_OK;
}

int32_t veskkv_write_bytes(veskkv_handle handle, const char *key, const void *data, uint64_t length)
{
    const int32_t check = CheckHandle(handle);
    if (check != VESKKV_OK)
        return check;
    if (!key)
        return VESKKV_NO_KEY;
    // Null data cannot be copied; the write is refused rather than crashing.
    if (!data && length > 0)
        return VESKKV_WRITE_REJECTED;
    static const char kNoBytes = 0;
    const void *source = length > 0 ? data : &kNoBytes;
    const mmkv::MMBuffer copy(const_cast<void *>(source), static_cast<size_t>(length), mmkv::MMBufferCopy);
    return Store(handle)->set(copy, key) ? VESKKV_OK : VESKKV_WRITE_REJECTED;
}

void veskkv_close(veskkv_handle handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto entry = g_registry.find(handle);
    if (entry == g_registry.end())
        return;
    if (--entry->second > 0)
        return;
    g_registry.erase(entry);
    Store(handle)->close();
}
