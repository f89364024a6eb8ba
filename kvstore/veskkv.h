#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The store an empty or null id opens.
#define VESKKV_DEFAULT_ID "veskkv.default"
// The characters for which MMKV keeps a store under a hashed name in a
// "specialCharacter" folder instead of under its id.
#define VESKKV_SPECIAL_ID_CHARACTERS "\\/:*?\"<>|"

// Key-value C interface over MMKV: opaque handles with a reference-counted
// registry. Texts are NUL-terminated UTF-8; a null text counts as empty.
// Handles are MMKV instances; opening one store (id and root directory) twice
// yields the same handle with its count raised. The registry has its own
// mutex; a handle must not be closed on one thread while another uses it.
typedef void *veskkv_handle;
typedef void (*veskkv_log_handler)(int level, const char *file, int line, const char *function, const char *message);
// Told which store (MMKV's id) MMKV found damaged while loading it, and how
// (VESKKV_ERROR_*). Runs on the thread that opens or reads the store.
typedef void (*veskkv_error_handler)(const char *id, int error);

enum {
    VESKKV_OK = 0,
    VESKKV_WRITE_REJECTED = 1,
    VESKKV_BAD_HANDLE = 2,
    VESKKV_NO_KEY = 3,
    VESKKV_NULL_SIZE = 4,
};

// MMKV's log levels, for veskkv_initialize.
enum {
    VESKKV_LOG_DEBUG = 0,
    VESKKV_LOG_INFO = 1,
    VESKKV_LOG_WARNING = 2,
    VESKKV_LOG_ERROR = 3,
    VESKKV_LOG_NONE = 4,
};

// What MMKV found wrong with a store it loads, for veskkv_error_handler.
enum {
    VESKKV_ERROR_CRC_CHECK_FAIL = 0, // the data does not match the checksum in ".crc"
    VESKKV_ERROR_FILE_LENGTH = 1,    // the data's length does not fit the file
};

// Sets MMKV's root folder, its log threshold (VESKKV_LOG_*) and the handler
// that receives its log lines from that level up (null: MMKV prints them to
// standard output). The first call initialises MMKV; later calls change the
// threshold and the handler for the whole process.
bool veskkv_initialize(const char *rootDir, int logLevel, veskkv_log_handler handler);
// Registers the handler of MMKV's load errors for the whole process (null:
// none). Either way MMKV then discards the damaged store's content, as it
// does by default: a value is never pieced together from a damaged store.
void veskkv_set_error_handler(veskkv_error_handler handler);
veskkv_handle veskkv_open(const char *id, const char *cryptKey, const char *rootDir, bool multiProcess);
int32_t veskkv_value_size(veskkv_handle handle, const char *key, uint64_t *size);
int32_t veskkv_read_bytes(veskkv_handle handle, const char *key, void *buffer, uint64_t capacity, uint64_t *written);
int32_t veskkv_write_bytes(veskkv_handle handle, const char *key, const void *data, uint64_t length);
void veskkv_close(veskkv_handle handle);

#ifdef __cplusplus
}
#endif
