// Writes MMKV stores the way the launcher does: MMKV 1.3.0 called directly,
// multi-process mode, no encryption, the store named by root directory and id.
// Tests run it as a separate process so that they read stores another process
// wrote.
//
//   kvstore_fixture_writer <rootDir> <id> <key> <valueFile|-> [<key> <valueFile|->]...
//       Stores each file's bytes ("-": standard input) under its key.
//   kvstore_fixture_writer --churn <rootDir> <id> <key> <finalValueFile>
//       Stores churn values under key, one after another with a pause of a
//       millisecond (about as busy as a launcher can be), until standard input
//       reaches end of file; then stores the final file's bytes and exits.
//       Prints "ready" once the first value is stored. Churn value number n is
//       the JSON text {"seq":n,"fill":"..."} whose fill is (n * 131) % 4096
//       copies of the letter 'a' + n % 26.
//   kvstore_fixture_writer --fill <rootDir> <id> <count> <valueBytes>
//       Stores count keys "k0", "k1", ... each with valueBytes bytes 'v': the
//       stores that take MMKV longest to load for their size.
//   kvstore_fixture_writer --hold <rootDir> <id>
//       Takes MMKV's exclusive inter-process lock of the store, prints
//       "locked", keeps it until standard input reaches end of file, unlocks.
//
// Exit code 0 when every value was stored, 1 on a usage error, 2 otherwise.

#include <MMKV.h>

#include "native_path.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <windows.h>
#endif

namespace {

bool ReadValue(const std::string &source, std::string &bytes)
{
    if (source == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool Store(MMKV *kv, const std::string &key, const std::string &bytes)
{
    const mmkv::MMBuffer buffer(const_cast<char *>(bytes.data()), bytes.size(), mmkv::MMBufferCopy);
    return kv->set(buffer, key);
}

std::string ChurnValue(unsigned n)
{
    const std::string fill(static_cast<size_t>((n * 131u) % 4096u), static_cast<char>('a' + n % 26u));
    return "{\"seq\":" + std::to_string(n) + ",\"fill\":\"" + fill + "\"}";
}

MMKV *Open(const std::string &rootDir, const std::string &id)
{
    MMKVPath_t root = string2MMKVPath_t(rootDir);
    MMKV::initializeMMKV(root, MMKVLogError);
    return MMKV::mmkvWithID(id, MMKV_MULTI_PROCESS, nullptr, &root);
}

int Churn(const std::string &rootDir, const std::string &id, const std::string &key, const std::string &finalFile)
{
    std::string finalValue;
    if (!ReadValue(finalFile, finalValue))
        return 2;
    MMKV *kv = Open(rootDir, id);
    if (!kv)
        return 2;

    std::atomic<bool> stop{false};
    std::thread watcher([&stop] {
        while (std::cin.get() != std::char_traits<char>::eof()) {
        }
        stop = true;
    });
    bool ok = true;
    for (unsigned n = 0; ok && !stop; ++n) {
        ok = Store(kv, key, ChurnValue(n));
        if (n == 0)
            std::cout << "ready" << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    watcher.join();
    ok = ok && Store(kv, key, finalValue);
    kv->close();
    return ok ? 0 : 2;
}

int Fill(const std::string &rootDir, const std::string &id, unsigned long count, unsigned long valueBytes)
{
    MMKV *kv = Open(rootDir, id);
    if (!kv)
        return 2;
    const std::string value(valueBytes, 'v');
    bool ok = true;
    for (unsigned long n = 0; ok && n < count; ++n)
        ok = Store(kv, "k" + std::to_string(n), value);
    kv->close();
    return ok ? 0 : 2;
}

int Hold(const std::string &rootDir, const std::string &id)
{
    MMKV *kv = Open(rootDir, id);
    if (!kv)
        return 2;
    kv->lock();
    std::cout << "locked" << std::endl;
    while (std::cin.get() != std::char_traits<char>::eof()) {
    }
    kv->unlock();
    kv->close();
    return 0;
}

// The arguments as UTF-8 (MMKV takes root folders as UTF-8). Windows hands
// main() its arguments in the ANSI code page, which cannot hold every
// folder name: they are taken from the UTF-16 command line instead.
std::vector<std::string> Arguments(int argc, char **argv)
{
#ifdef _WIN32
    (void)argv;
    std::vector<std::string> out;
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i)
        out.push_back(kelvoy::Utf8Path(std::filesystem::path(wide[i])));
    LocalFree(wide);
    if (int(out.size()) == argc)
        return out;
#endif
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace

int main(int argc, char **argvAnsi)
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    const std::vector<std::string> argv = Arguments(argc, argvAnsi);
    if (argc == 6 && argv[1] == "--churn")
        return Churn(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 6 && argv[1] == "--fill")
        return Fill(argv[2], argv[3], std::stoul(argv[4]), std::stoul(argv[5]));
    if (argc == 4 && argv[1] == "--hold")
        return Hold(argv[2], argv[3]);
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::cerr << "usage: kvstore_fixture_writer <rootDir> <id> <key> <valueFile|-> [<key> <valueFile|->]...\n"
                     "       kvstore_fixture_writer --churn <rootDir> <id> <key> <finalValueFile>\n"
                     "       kvstore_fixture_writer --fill <rootDir> <id> <count> <valueBytes>\n"
                     "       kvstore_fixture_writer --hold <rootDir> <id>\n";
        return 1;
    }
    MMKV *kv = Open(argv[1], argv[2]);
    if (!kv)
        return 2;
    bool ok = true;
    for (int i = 3; ok && i + 1 < argc; i += 2) {
        std::string bytes;
        ok = ReadValue(argv[i + 1], bytes) && Store(kv, argv[i], bytes);
    }
    kv->close();
    return ok ? 0 : 2;
}
