// Writes and locks MMKV stores the way the launcher does on Windows: MMKV
// 1.3.0 called directly, multi-process mode, no encryption. Arguments are
// taken as UTF-16 from the command line, so root directories keep any
// characters. Run by the Windows tests as a separate process.
//
//   win_store_writer write <rootDir> <id> <key> <hexValue> [<key> <hexValue>]...
//       Stores each value (hex digits, "" for empty) under its key.
//   win_store_writer hold <rootDir> <id> <lockedEvent> <releaseEvent>
//       Takes MMKV's exclusive inter-process lock of the store, sets the named
//       event lockedEvent, waits for the named event releaseEvent, unlocks.
//   win_store_writer hold-stdio <rootDir> <id>
//       Takes the same lock, prints "locked", keeps it until standard input
//       reaches end of file, unlocks. For a Linux test driving it under Wine,
//       where named events cannot be shared.
//
// Exit code 0 on success, 1 on a usage error, 2 otherwise.

#include <MMKV.h>

#include <cstdio>
#include <string>

#include "win_util.h"

namespace {

bool FromHex(const std::wstring &hex, std::string &bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    auto nibble = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'a' && c <= L'f')
            return c - L'a' + 10;
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        return -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

MMKV *Open(const std::wstring &rootDir, const std::wstring &id)
{
    MMKVPath_t root = rootDir;
    MMKV::initializeMMKV(root, MMKVLogError);
    return MMKV::mmkvWithID(wintest::Utf8(id), MMKV_MULTI_PROCESS, nullptr, &root);
}

int Write(const std::vector<std::wstring> &args)
{
    MMKV *kv = Open(args[2], args[3]);
    if (!kv)
        return 2;
    bool ok = true;
    for (std::size_t i = 4; ok && i + 1 < args.size(); i += 2) {
        std::string bytes;
        ok = FromHex(args[i + 1], bytes);
        if (ok) {
            const mmkv::MMBuffer buffer(bytes.data(), bytes.size(), mmkv::MMBufferCopy);
            ok = kv->set(buffer, wintest::Utf8(args[i]));
        }
    }
    kv->close();
    return ok ? 0 : 2;
}

int Hold(const std::vector<std::wstring> &args)
{
    MMKV *kv = Open(args[2], args[3]);
    if (!kv)
        return 2;
    wintest::NamedEvent locked(args[4]);
    wintest::NamedEvent release(args[5]);
    kv->lock();
    locked.Set();
    const bool released = release.Wait();
    kv->unlock();
    kv->close();
    return released ? 0 : 2;
}

int HoldStdio(const std::vector<std::wstring> &args)
{
    MMKV *kv = Open(args[2], args[3]);
    if (!kv)
        return 2;
    kv->lock();
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    kv->unlock();
    kv->close();
    return 0;
}

} // namespace

int main()
{
    const std::vector<std::wstring> args = wintest::Arguments();
    if (args.size() >= 6 && args[1] == L"write" && args.size() % 2 == 0)
        return Write(args);
    if (args.size() == 6 && args[1] == L"hold")
        return Hold(args);
    if (args.size() == 4 && args[1] == L"hold-stdio")
        return HoldStdio(args);
    return 1;
}
