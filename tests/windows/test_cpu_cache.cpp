// The level-2 cache under Wine: GetLogicalProcessorInformation, which Wine
// answers from Linux's own cache descriptions, against those descriptions.

#include "cpu_cache.h"
#include "win_util.h"
#include "wintest_doctest.h"

#include <string>

namespace {

// The Windows name Wine gives a Unix path; empty outside Wine.
std::wstring DosName(const char *unixPath)
{
    using DosNameOf = wchar_t *(CDECL *)(const char *);
    const auto dosName = reinterpret_cast<DosNameOf>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t *name = dosName ? dosName(unixPath) : nullptr;
    if (!name)
        return std::wstring();
    std::wstring out(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return out;
}

// The first line of a small Linux file, through Wine's drive for it; empty
// when there is none.
std::string FirstLine(const std::string &unixPath)
{
    bool ok = false;
    const std::wstring dos = DosName(unixPath.c_str());
    const std::string text = dos.empty() ? std::string() : wintest::ReadBytes(dos, &ok);
    return ok ? text.substr(0, text.find('\n')) : std::string();
}

} // namespace

// The size Windows reports is the one Linux describes for cpu0's level-2
// cache that holds data; none where Linux describes none (some virtual
// machines have no /sys/devices/system/cpu/cpu0/cache): the tool then reads
// a part alone in its fallback block.
TEST_CASE("level2_as_linux_describes_it_under_wine")
{
    REQUIRE_MESSAGE(!DosName("/sys").empty(), "runs under Wine");
    std::int64_t described = 0;
    for (int index = 0; index < 16 && described == 0; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        const std::string level = FirstLine(folder + "level");
        if (level.empty())
            break;
        const std::string type = FirstLine(folder + "type");
        if (level == "2" && (type == "Data" || type == "Unified"))
            described = kelvoy::CacheSizeText(FirstLine(folder + "size"));
    }
    if (described == 0)
        MESSAGE("Linux describes no level-2 cache here");
    CHECK(kelvoy::Level2CacheBytes() == described);
}
