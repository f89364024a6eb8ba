// Reading the launcher's MMKV store on Windows through VeskkvData: root
// directories with non-ASCII characters and blanks, and the wait for MMKV's
// inter-process lock. Stores are written and locked by a separate process
// (win_store_writer). Run as "test_kv_store --test-case=<case>".

#include "veskkv_data.h"
#include "win_util.h"
#include "wintest_doctest.h"

#include <atomic>
#include <map>
#include <thread>

using namespace kelvoy;

namespace {

const char kStoreId[] = "gamedata.dat";

std::wstring Hex(const std::string &bytes)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::wstring Writer()
{
    return wintest::ProgramDir() + L"\\win_store_writer.exe";
}

int WriteStore(const std::wstring &root, const std::vector<std::pair<std::string, std::string>> &values)
{
    std::vector<std::wstring> args = {L"write", root, wintest::Wide(kStoreId)};
    for (const auto &value : values) {
        args.push_back(wintest::Wide(value.first));
        args.push_back(Hex(value.second));
    }
    wintest::Child writer(Writer(), args);
    return writer.Wait();
}

// Every file directly in dir: name -> bytes and last-write time.
std::map<std::wstring, std::string> DirectoryState(const std::wstring &dir)
{
    std::map<std::wstring, std::string> state;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return state;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::string stamp = std::to_string(found.ftLastWriteTime.dwHighDateTime) + ":" +
                                  std::to_string(found.ftLastWriteTime.dwLowDateTime) + ":";
        state[name] = stamp + wintest::ReadBytes(dir + L"\\" + name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return state;
}

std::string Kilobytes(std::size_t n)
{
    std::string bytes;
    for (std::size_t i = 0; i < n * 1024; ++i)
        bytes.push_back(static_cast<char>((i * 37 + 11) % 256));
    return bytes;
}

// A launcher data folder whose path has Chinese characters and blanks.
std::wstring MakeDataDir(const wintest::TempDir &temp)
{
    const std::wstring dir = temp.Path() + L"\\Orvex 启动器 数据\\1_1 数据";
    ::CreateDirectoryW((temp.Path() + L"\\Orvex 启动器 数据").c_str(), nullptr);
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

struct ValueRow {
    const char *name;
    std::string key;
    std::string stored; // what the writer stores under key ("" row: nothing)
    bool write;
};

// A launcher process that holds MMKV's exclusive lock on the store.
class LockHolder {
public:
    explicit LockHolder(const std::wstring &dataDir)
        : tag_(std::to_wstring(::GetCurrentProcessId())), locked_(L"kelvoy-test-locked-" + tag_),
          release_(L"kelvoy-test-release-" + tag_),
          child_(Writer(), {L"hold", dataDir, wintest::Wide(kStoreId), L"kelvoy-test-locked-" + tag_,
                            L"kelvoy-test-release-" + tag_})
    {}
    ~LockHolder() { Release(); }

    bool WaitLocked() { return child_.Started() && locked_.WaitWhileAlive(child_.Process()); }
    int Release()
    {
        release_.Set();
        return child_.Wait();
    }

private:
    std::wstring tag_;
    wintest::NamedEvent locked_;
    wintest::NamedEvent release_;
    wintest::Child child_;
};

// Gives path (a file or a folder) a last-write time of seconds ago.
bool SetAge(const std::wstring &path, int seconds)
{
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ull;
    FILETIME then{};
    then.dwLowDateTime = ticks.LowPart;
    then.dwHighDateTime = ticks.HighPart;
    const bool set = ::SetFileTime(handle, nullptr, nullptr, &then) != 0;
    ::CloseHandle(handle);
    return set;
}

} // namespace

// Values written under a Chinese root come back whole through GetDataValue,
// and the launcher's files are left exactly as they were.
TEST_CASE("chinese_root")
{
    const std::string json = u8"{\"persistentInstallPath\":\"D:\\\\游戏 目录\\\\Zund\",\"名\":\"é\"}";
    const std::vector<ValueRow> rows = {
        {"json with bytes above 127", "zund_cn", json, true},
        {"one byte", "one", std::string(1, '\xff'), true},
        {"several kilobytes", "big", Kilobytes(6), true},
        {"absent key", "zund_global", std::string(), false},
    };
    wintest::TempDir temp(L"根 目录");
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring dataDir = MakeDataDir(temp);
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto &row : rows)
        if (row.write)
            values.emplace_back(row.key, row.stored);
    REQUIRE_MESSAGE(WriteStore(dataDir, values) == 0, "writer process stored the values");
    CHECK_MESSAGE(wintest::IsFile(dataDir + L"\\gamedata.dat"), "store file under the Chinese root");
    const auto before = DirectoryState(dataDir);

    for (const auto &row : rows) {
        INFO("value: " << row.name);
        const std::string got = VeskkvData::GetDataValue(kStoreId, wintest::Utf8(dataDir), row.key);
        CHECK_MESSAGE(got.size() == row.stored.size(), "value size");
        CHECK_MESSAGE((got == row.stored), "value bytes unchanged");
    }
    const auto after = DirectoryState(dataDir);
    CHECK_MESSAGE(after.size() == before.size(), "same files in the data folder");
    CHECK_MESSAGE((after == before), "files' bytes and write times unchanged");
}

// A read started while another process holds the lock waits for it and
// returns the value once the lock is released within the bounded wait.
TEST_CASE("lock_wait")
{
    wintest::TempDir temp(L"锁 等待");
    const std::wstring dataDir = MakeDataDir(temp);
    const std::string value = "{\"persistentInstallPath\":\"C:\\\\Games\\\\Zund\"}";
    REQUIRE_MESSAGE(WriteStore(dataDir, {{"zund_cn", value}}) == 0, "writer process stored the value");
    LockHolder holder(dataDir);
    REQUIRE_MESSAGE(holder.WaitLocked(), "second process holds the exclusive lock");

    std::atomic<bool> done{false};
    std::string got;
    std::thread reader([&] {
        got = VeskkvData::GetDataValue(kStoreId, wintest::Utf8(dataDir), "zund_cn");
        done = true;
    });
    // A read that ignored the lock would be over well within this pause; one
    // that honours it cannot be, whatever the machine's speed, as the pause
    // is far inside the bounded wait.
    ::Sleep(200);
    CHECK_MESSAGE(!done, "the read is still waiting while the lock is held");
    CHECK_MESSAGE(holder.Release() == 0, "holder released the lock and ended");
    reader.join();
    CHECK_MESSAGE(got == value, "the read returns the whole value after the release");
}

// A lock held beyond the bounded wait makes the read give up with an empty
// result instead of hanging; once released, the value reads again.
TEST_CASE("lock_bound")
{
    wintest::TempDir temp(L"锁 超时");
    const std::wstring dataDir = MakeDataDir(temp);
    const std::string value = "{\"persistentInstallPath\":\"C:\\\\Games\\\\Zund\"}";
    REQUIRE_MESSAGE(WriteStore(dataDir, {{"zund_cn", value}}) == 0, "writer process stored the value");
    {
        LockHolder holder(dataDir);
        REQUIRE_MESSAGE(holder.WaitLocked(), "second process holds the exclusive lock");
        CHECK_MESSAGE(VeskkvData::GetDataValue(kStoreId, wintest::Utf8(dataDir), "zund_cn").empty(),
                      "the read gives up empty while the lock stays held");
        CHECK_MESSAGE(holder.Release() == 0, "holder released the lock and ended");
    }
    CHECK_MESSAGE(VeskkvData::GetDataValue(kStoreId, wintest::Utf8(dataDir), "zund_cn") == value,
                  "the value reads again after the release");
}

// A read removes our own snapshot folders older than a minute from the
// temporary folder, and leaves young ones, files and other names alone.
TEST_CASE("stale_folders")
{
    wintest::TempDir temp(L"临时 文件夹");
    wintest::TempDir launcher(L"过期 数据");
    REQUIRE_MESSAGE((temp.IsValid() && launcher.IsValid()), "temporary folders");
    const std::wstring dataDir = MakeDataDir(launcher);
    const std::string value = "{\"persistentInstallPath\":\"C:\\\\Games\\\\Zund\"}";
    REQUIRE_MESSAGE(WriteStore(dataDir, {{"zund_cn", value}}) == 0, "writer process stored the value");
    // GetTempPathW looks at TMP first.
    CHECK_MESSAGE(::SetEnvironmentVariableW(L"TMP", temp.Path().c_str()) != 0, "TMP set");

    const std::wstring old = temp.Path() + L"\\veskkv-old";
    const std::wstring young = temp.Path() + L"\\veskkv-young";
    const std::wstring file = temp.Path() + L"\\veskkv-file";
    const std::wstring other = temp.Path() + L"\\other-old";
    CHECK_MESSAGE((::CreateDirectoryW(old.c_str(), nullptr) && wintest::WriteBytes(old + L"\\gamedata.dat", "x")),
                  "old folder made");
    CHECK_MESSAGE(::CreateDirectoryW(young.c_str(), nullptr) != 0, "young folder made");
    CHECK_MESSAGE(wintest::WriteBytes(file, "x"), "file made");
    CHECK_MESSAGE(::CreateDirectoryW(other.c_str(), nullptr) != 0, "folder of another name made");
    CHECK_MESSAGE((SetAge(old, 120) && SetAge(file, 120) && SetAge(other, 120) && SetAge(young, 10)), "ages set");

    CHECK_MESSAGE(VeskkvData::GetDataValue(kStoreId, wintest::Utf8(dataDir), "zund_cn") == value, "the value reads");
    CHECK_MESSAGE(!wintest::IsDirectory(old), "our folder two minutes old is removed");
    CHECK_MESSAGE(wintest::IsDirectory(young), "our folder ten seconds old stays");
    CHECK_MESSAGE(wintest::IsFile(file), "a file named like ours stays");
    CHECK_MESSAGE(wintest::IsDirectory(other), "a folder of another name stays");
}
