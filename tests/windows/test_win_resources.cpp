// The executable's Windows resources, compiled by windres from
// kelvoy_ui/resources/kelvoy_ui.rc into this program and read back through
// the Windows resource and version APIs: the version record 1.0.3, the
// asInvoker manifest and the thirteen-size icon group.
//   test_win_resources              checks this program's own resources
//   test_win_resources <program>    checks another program's (kelvoy_ui.exe),
//                                   and that it is a GUI program that needs
//                                   no Qt or compiler runtime DLL (the case
//                                   "image", run only then)
// doctest's options (--test-case=<name>, ...) may be given besides.

#include "win_util.h"
#include "wintest_doctest.h"

#include <cstdint>

namespace {

// The module whose resources are checked (nullptr: this program) and its
// file; g_other: a program was named on the command line.
HMODULE g_module = nullptr;
std::wstring g_file;
bool g_other = false;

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

// A program named on the command line must have loaded as a resource module.
void RequireModule()
{
    if (g_other)
        REQUIRE_MESSAGE(g_module != nullptr, "the program loads as a resource module");
}

} // namespace

// File and product version 1.0.3, both as numbers and as text.
TEST_CASE("version")
{
    RequireModule();
    const std::wstring &self = g_file;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(self.c_str(), &ignored);
    std::string block(size, '\0');
    REQUIRE_MESSAGE((size > 0 && ::GetFileVersionInfoW(self.c_str(), 0, size, block.data())),
                    "the program has a version record (size " << size << ")");
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    REQUIRE_MESSAGE((::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed &&
                     length >= sizeof(VS_FIXEDFILEINFO)),
                    "fixed version info");
    CHECK_MESSAGE(fixed->dwSignature == 0xFEEF04BDu, "fixed info signature");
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
        CHECK_MESSAGE(n.actual == n.expected, n.what);
    CHECK_MESSAGE(VersionString(block, L"FileVersion") == std::string("1.0.3"), "FileVersion text");
    CHECK_MESSAGE(VersionString(block, L"ProductVersion") == std::string("1.0.3"), "ProductVersion text");
}

// One manifest, id 1, asking for the invoking user's rights.
TEST_CASE("manifest")
{
    RequireModule();
    const auto names = NamesOfType(RT_MANIFEST);
    std::string listed;
    for (const auto &name : names)
        listed += " " + wintest::Utf8(name);
    CHECK_MESSAGE((names.size() == 1 && names[0] == L"#1"), "exactly one manifest, id 1; found:" << listed);
    const std::string text = ResourceBytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
    CHECK_MESSAGE(text.find("<requestedExecutionLevel level=\"asInvoker\"") != std::string::npos,
                  "requested execution level asInvoker");
    CHECK_MESSAGE(
        (text.find("requireAdministrator") == std::string::npos && text.find("highestAvailable") == std::string::npos),
        "no elevation asked for");
}

// One icon group with thirteen 32-bit images, 256 down to 16 pixels, each
// image present, and the system loads the icon at a requested size.
TEST_CASE("icon_group")
{
    RequireModule();
    const auto groups = NamesOfType(RT_GROUP_ICON);
    REQUIRE_MESSAGE(groups.size() == 1u, "exactly one icon group");
    const std::string bytes = ResourceBytes(groups[0].c_str(), RT_GROUP_ICON);
    REQUIRE_MESSAGE(bytes.size() >= 6, "icon group readable");
    const auto *dir = reinterpret_cast<const GroupIconDir *>(bytes.data());
    const int expected[] = {256, 192, 180, 128, 72, 64, 60, 48, 40, 32, 24, 20, 16};
    REQUIRE_MESSAGE(dir->count == 13, "thirteen images");
    REQUIRE_MESSAGE(bytes.size() >= 6 + 13 * sizeof(GroupIconEntry), "group holds all entries");
    for (int i = 0; i < 13; ++i) {
        INFO("entry " << i);
        const GroupIconEntry &e = dir->entries[i];
        const int width = e.width == 0 ? 256 : e.width;
        const int height = e.height == 0 ? 256 : e.height;
        CHECK_MESSAGE(width == expected[i], "width");
        CHECK_MESSAGE(height == expected[i], "height");
        CHECK_MESSAGE(e.bitCount == 32, "32 bits per pixel");
        const std::string image = ResourceBytes(MAKEINTRESOURCEW(e.id), RT_ICON);
        CHECK_MESSAGE(image.size() == static_cast<std::size_t>(e.bytesInRes), "RT_ICON image present");
    }
    CHECK_MESSAGE(NamesOfType(RT_ICON).size() == 13u, "thirteen RT_ICON images");

    for (const int size : {16, 32, 48, 256}) {
        HICON icon = static_cast<HICON>(::LoadImageW(g_module ? g_module : ::GetModuleHandleW(nullptr),
                                                     groups[0].c_str(), IMAGE_ICON, size, size, 0));
        CHECK_MESSAGE(icon != nullptr, "system loads the icon at " << size << " px");
        if (icon)
            ::DestroyIcon(icon);
    }
}

// The file's own image: the GUI subsystem (no console window), and imports of
// system DLLs only: Qt, the C++ runtime and the thread library are linked in.
TEST_CASE("image")
{
    RequireModule();
    bool ok = false;
    const std::string bytes = wintest::ReadBytes(g_file, &ok);
    REQUIRE_MESSAGE((ok && bytes.size() > sizeof(IMAGE_DOS_HEADER)), "the program file is readable");
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(bytes.data());
    REQUIRE_MESSAGE((dos->e_magic == IMAGE_DOS_SIGNATURE &&
                     static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) <= bytes.size()),
                    "DOS header");
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(bytes.data() + dos->e_lfanew);
    REQUIRE_MESSAGE((nt->Signature == IMAGE_NT_SIGNATURE && nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC),
                    "64-bit PE image");
    CHECK_MESSAGE(nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI, "GUI subsystem");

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
    REQUIRE_MESSAGE(at != 0, "import table");
    std::vector<std::string> dlls;
    for (; at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= bytes.size(); at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(bytes.data() + at);
        if (d->Name == 0)
            break;
        const std::size_t name = offsetOf(d->Name);
        if (name != 0 && name < bytes.size())
            dlls.emplace_back(bytes.c_str() + name);
    }
    CHECK_MESSAGE(!dlls.empty(), "imports read");
    for (std::string dll : dlls) {
        for (char &c : dll)
            c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
        const bool runtime = dll.rfind("qt5", 0) == 0 || dll.rfind("libstdc++", 0) == 0 ||
                             dll.rfind("libgcc", 0) == 0 || dll.rfind("libwinpthread", 0) == 0;
        CHECK_MESSAGE(!runtime, "no runtime DLL needed: " << dll);
    }
}

int main(int argc, char **argv)
{
    doctest::Context context(argc, argv);
    // The first argument that is not one of doctest's options names the program.
    const std::vector<std::wstring> args = wintest::Arguments();
    for (std::size_t i = 1; i < args.size() && !g_other; ++i) {
        if (!args[i].empty() && args[i][0] != L'-') {
            g_file = args[i];
            g_other = true;
        }
    }
    if (g_other) {
        g_module = ::LoadLibraryExW(g_file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    } else {
        g_file = wintest::ProgramDir() + L"\\test_win_resources.exe";
        context.addFilter("test-case-exclude", "image");
    }
    return wintest::RunTests(context);
}
