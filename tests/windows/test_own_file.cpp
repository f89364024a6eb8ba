// The tool's own files on Windows (kelvoy::OwnFile, as the log and the record
// of parts open them): appended at their end and read at an offset by their
// UTF-8 name under a folder with Chinese characters and blanks; a folder by
// the file's name is refused and left as it is. (A link in the file's place:
// test_log_facility's link_refused, on Windows itself.)

#include "private_files.h"
#include "win_util.h"
#include "wintest_doctest.h"

#include <string>

namespace {

struct OwnFolder {
    wintest::TempDir temp{L"自己 文件"};
    const std::wstring &dir = temp.Path();
};

} // namespace

// Append makes the file when missing and writes at its end; Read finds what
// was written, at any offset.
TEST_CASE_FIXTURE(OwnFolder, "append_then_read")
{
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring path = dir + L"\\记录.tsv";
    kelvoy::OwnFile file;
    CHECK_MESSAGE(file.Open(wintest::Utf8(path), kelvoy::OwnFile::Mode::Read) == kelvoy::OwnFile::OpenResult::Missing,
                  "missing before: " << file.Error());
    for (const char *piece : {"first\n", "second\n"}) {
        REQUIRE_MESSAGE(file.Open(wintest::Utf8(path), kelvoy::OwnFile::Mode::Append) ==
                            kelvoy::OwnFile::OpenResult::Opened,
                        "opened to append: " << file.Error());
        CHECK_MESSAGE(file.Append(piece, std::char_traits<char>::length(piece)), "appended: " << file.Error());
        file.Close();
    }
    CHECK_MESSAGE(wintest::ReadBytes(path) == "first\nsecond\n", "both pieces, in order");

    REQUIRE_MESSAGE(file.Open(wintest::Utf8(path), kelvoy::OwnFile::Mode::Read) == kelvoy::OwnFile::OpenResult::Opened,
                    "opened to read: " << file.Error());
    CHECK_MESSAGE(file.Size() == 13, "its size");
    char buffer[16] = {};
    CHECK_MESSAGE(file.ReadAt(6, buffer, sizeof buffer) == 7, "read from offset 6");
    CHECK_MESSAGE(std::string(buffer, 7) == "second\n", "the second piece");
    CHECK_MESSAGE(file.ReadAt(13, buffer, sizeof buffer) == 0, "nothing at its end");
}

// A folder by the file's name is neither opened nor changed.
TEST_CASE_FIXTURE(OwnFolder, "folder_refused")
{
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring path = dir + L"\\kelvoy.log";
    REQUIRE_MESSAGE(::CreateDirectoryW(path.c_str(), nullptr) != 0, "a folder named kelvoy.log");
    kelvoy::OwnFile file;
    CHECK_MESSAGE(file.Open(wintest::Utf8(path), kelvoy::OwnFile::Mode::Append) != kelvoy::OwnFile::OpenResult::Opened,
                  "not opened to append");
    CHECK_MESSAGE(file.Open(wintest::Utf8(path), kelvoy::OwnFile::Mode::Read) != kelvoy::OwnFile::OpenResult::Opened,
                  "not opened to read");
    CHECK_MESSAGE(!file.Error().empty(), "a cause is given");
    CHECK_MESSAGE(wintest::IsDirectory(path), "the folder is left as it is");
}
