// The executable's Windows resources, compiled by windres from
// kelvoy_ui/resources/kelvoy_ui.rc into this program and read back through
// the Windows resource and version APIs: the version record 1.0.3, the
// asInvoker manifest and the thirteen-size icon group.
//   test_win_resources              checks this program's own resources
//   test_win_resources <program>    checks another program's (kelvoy_ui.exe),
//                                   and that it is a GUI program that needs
//                                   no Qt or compiler runtime DLL

#include "win_check.h"
#include "win_util.h"

#include <cstdint>

namespace {

// The module whose resources are checked (nullptr: this program) and its file.
HMODULE g_module = nullptr;
std::wstring g_file;

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width; // 0 means 256
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
struct GroupIconDir {
    WORD reserved;
    WORD type;
    WORD count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

std::string ResourceBytes(LPCWSTR name, LPCWSTR type)
{
    HRSRC found = ::FindResourceW(g_module, name, type);
    if (!found)
        return std::string();
    HGLOBAL loaded = ::LoadResource(g_module, found);
    const void *data = loaded ? ::LockResource(loaded) : nullptr;
    return data ? std::string(static_cast<const char *>(data), ::SizeofResource(g_module, found)) : std::string();
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
    auto *names = reinterpret_cast<std::vector<std::wstring> *>(param);
    names->push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name))
                                          : std::wstring(name));
    return TRUE;
}

std::vector<std::wstring> NamesOfType(LPCWSTR type)
{
    std::vector<std::wstring> names;
    ::EnumResourceNamesW(g_module, type, CollectName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

std::string VersionString(const std::string &block, const std::wstring &name)
{
    void *text = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040904b0\\" + name;
    if (!::VerQueryValueW(block.data(), path.c_str(), &text, &length) || !text)
        return std::string();
    return wintest::Utf8(static_cast<const wchar_t *>(text));
}

// File and product version 1.0.3, both as numbers and as text.
void Version(WinCheck &check)
{
    check.Case("version");
    const std::wstring &self = g_file;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(self.c_str(), &ignored);
    std::string block(size, '\0');
    if (!WIN_CHECK(check, size > 0 && ::GetFileVersionInfoW(self.c_str(), 0, size, block.data()),
                   "the program has a version record"))
        return;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (!WIN_CHECK(check, ::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length)
                       && fixed && length >= sizeof(VS_FIXEDFILEINFO),
                   "fixed version info"))
        return;
    WIN_CHECK_EQ(check, fixed->dwSignature, 0xFEEF04BDu, "fixed info signature");
    const struct {
        const char *what;
        DWORD actual;
        DWORD expected;
    } numbers[] = {
        {"file version 1.0", fixed->dwFileVersionMS, 0x00010000u},
        {"file version .3.0", fixed->dwFileVersionLS, 0x00030000u},
        {"product version 1.0", fixed->dwProductVersionMS, 0x00010000u},
        {"product version .3.0", fixed->dwProductVersionLS, 0x00030000u},
    };
    for (const auto &n : numbers)
        WIN_CHECK_EQ(check, n.actual, n.expected, n.what);
    WIN_CHECK_EQ(check, VersionString(block, L"FileVersion"), std::string("1.0.3"), "FileVersion text");
    WIN_CHECK_EQ(check, VersionString(block, L"ProductVersion"), std::string("1.0.3"), "ProductVersion text");
}

// One manifest, id 1, asking for the invoking user's rights.
void Manifest(WinCheck &check)
{
    check.Case("manifest");
    const auto names = NamesOfType(RT_MANIFEST);
    WIN_CHECK(check, names.size() == 1 && names[0] == L"#1", "exactly one manifest, id 1");
    const std::string text = ResourceBytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
    WIN_CHECK(check, text.find("<requestedExecutionLevel level=\"asInvoker\"") != std::string::npos,
              "requested execution level asInvoker");
    WIN_CHECK(check, text.find("requireAdministrator") == std::string::npos
                  && text.find("highestAvailable") == std::string::npos,
              "no elevation asked for");
}

// One icon group with thirteen 32-bit images, 256 down to 16 pixels, each
// image present, and the system loads the icon at a requested size.
void IconGroup(WinCheck &check)
{
    check.Case("icon_group");
    const auto groups = NamesOfType(RT_GROUP_ICON);
    if (!WIN_CHECK_EQ(check, groups.size(), 1u, "exactly one icon group"))
        return;
    const std::string bytes = ResourceBytes(groups[0].c_str(), RT_GROUP_ICON);
    if (!WIN_CHECK(check, bytes.size() >= 6, "icon group readable"))
        return;
    const auto *dir = reinterpret_cast<const GroupIconDir *>(bytes.data());
    const int expected[] = {256, 192, 180, 128, 72, 64, 60, 48, 40, 32, 24, 20, 16};
    if (!WIN_CHECK_EQ(check, dir->count, 13, "thirteen images")
        || !WIN_CHECK(check, bytes.size() >= 6 + 13 * sizeof(GroupIconEntry), "group holds all entries"))
        return;
    for (int i = 0; i < 13; ++i) {
        const GroupIconEntry &e = dir->entries[i];
        const int width = e.width == 0 ? 256 : e.width;
        const int height = e.height == 0 ? 256 : e.height;
        const std::string at = "entry " + std::to_string(i) + ": ";
        WIN_CHECK_EQ(check, width, expected[i], at + "width");
        WIN_CHECK_EQ(check, height, expected[i], at + "height");
        WIN_CHECK_EQ(check, e.bitCount, 32, at + "32 bits per pixel");
        const std::string image = ResourceBytes(MAKEINTRESOURCEW(e.id), RT_ICON);
        WIN_CHECK_EQ(check, image.size(), static_cast<std::size_t>(e.bytesInRes), at + "RT_ICON image present");
    }
    WIN_CHECK_EQ(check, NamesOfType(RT_ICON).size(), 13u, "thirteen RT_ICON images");

    for (const int size : {16, 32, 48, 256}) {
        HICON icon = static_cast<HICON>(
            ::LoadImageW(g_module ? g_module : ::GetModuleHandleW(nullptr), groups[0].c_str(), IMAGE_ICON, size, size, 0));
        WIN_CHECK(check, icon != nullptr, "system loads the icon at " + std::to_string(size) + " px");
        if (icon)
            ::DestroyIcon(icon);
    }
}

// The file's own image: the GUI subsystem (no console window), and imports of
// system DLLs only: Qt, the C++ runtime and the thread library are linked in.
void Image(WinCheck &check)
{
    check.Case("image");
    bool ok = false;
    const std::string bytes = wintest::ReadBytes(g_file, &ok);
    if (!WIN_CHECK(check, ok && bytes.size() > sizeof(IMAGE_DOS_HEADER), "the program file is readable"))
        return;
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(bytes.data());
    if (!WIN_CHECK(check, dos->e_magic == IMAGE_DOS_SIGNATURE
                       && static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) <= bytes.size(),
                   "DOS header"))
        return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(bytes.data() + dos->e_lfanew);
    if (!WIN_CHECK(check, nt->Signature == IMAGE_NT_SIGNATURE
                       && nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC,
                   "64-bit PE image"))
        return;
    WIN_CHECK_EQ(check, nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI, "GUI subsystem");

    const auto *sections = IMAGE_FIRST_SECTION(nt);
    auto offsetOf = [&](DWORD rva) -> std::size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const auto &s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.Misc.VirtualSize)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    };
    const DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    std::size_t at = offsetOf(importRva);
    if (!WIN_CHECK(check, at != 0, "import table"))
        return;
    std::vector<std::string> dlls;
    for (; at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= bytes.size(); at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(bytes.data() + at);
        if (d->Name == 0)
            break;
        const std::size_t name = offsetOf(d->Name);
        if (name != 0 && name < bytes.size())
            dlls.emplace_back(bytes.c_str() + name);
    }
    WIN_CHECK(check, !dlls.empty(), "imports read");
    for (std::string dll : dlls) {
        for (char &c : dll)
            c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
        const bool runtime = dll.rfind("qt5", 0) == 0 || dll.rfind("libstdc++", 0) == 0
                          || dll.rfind("libgcc", 0) == 0 || dll.rfind("libwinpthread", 0) == 0;
        WIN_CHECK(check, !runtime, "no runtime DLL needed: " + dll);
    }
}

} // namespace

int main()
{
    const std::vector<std::wstring> args = wintest::Arguments();
    const std::string name = args.size() > 1 ? "test_win_resources " + wintest::Utf8(args[1]) : "test_win_resources";
    WinCheck check(name.c_str());
    g_file = wintest::ProgramDir() + L"\\test_win_resources.exe";
    if (args.size() > 1) {
        g_file = args[1];
        g_module = ::LoadLibraryExW(g_file.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (!WIN_CHECK(check, g_module != nullptr, "the program loads as a resource module"))
            return check.Finish();
    }
    Version(check);
    Manifest(check);
    IconGroup(check);
    if (g_module)
        Image(check);
    return check.Finish();
}
