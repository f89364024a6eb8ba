// The part file seam on Windows: a part is read through a handle that lets
// the launcher go on renaming or deleting it, and removed only while the path
// still names the file that was read, unchanged. Runs in the throw-away Wine
// prefix of the build tree, in a folder with Chinese characters and blanks.

#include "read_only_file.h"
#include "safe_removal.h"
#include "win_util.h"
#include "wintest_doctest.h"

#include <string>

namespace {

const std::string kBytes(20000, 'p');

// Opened for hashing, by its UTF-8 name.
bool OpenPart(kelvoy::ReadOnlyFile &file, const std::wstring &path)
{
    return file.Open(wintest::Utf8(path), kelvoy::ReadOnlyFile::Access::Sequential) ==
           kelvoy::ReadOnlyFile::OpenResult::Opened;
}

std::int64_t ReadAll(kelvoy::ReadOnlyFile &file, std::string &out)
{
    char buffer[4096];
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t got = file.Read(buffer, sizeof buffer);
        if (got <= 0)
            return got < 0 ? -1 : total;
        out.append(buffer, static_cast<size_t>(got));
        total += got;
    }
}

// Each case's own folder, with Chinese characters and blanks in its name.
struct PartFolder {
    wintest::TempDir temp{L"部分 文件"};
    const std::wstring &dir = temp.Path();
};

} // namespace

// Opened by its UTF-8 name, read to the end, identified; the same file is removed.
TEST_CASE_FIXTURE(PartFolder, "read_and_remove_unchanged")
{
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring path = dir + L"\\游戏 部分.zip.001";
    CHECK_MESSAGE(wintest::WriteBytes(path, kBytes), "part written");
    kelvoy::ReadOnlyFile file;
    CHECK_MESSAGE(OpenPart(file, path), "part opened by its UTF-8 name");
    std::string read;
    CHECK_MESSAGE(ReadAll(file, read) == static_cast<std::int64_t>(kBytes.size()), "bytes read");
    CHECK_MESSAGE((read == kBytes), "bytes are the part's");
    kelvoy::FileIdentity identity;
    CHECK_MESSAGE(file.Identity(identity), "identity of the open part");
    CHECK_MESSAGE(identity.size == static_cast<std::int64_t>(kBytes.size()), "identity size");
    file.Close();
    CHECK_MESSAGE(kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity).result == kelvoy::RemoveResult::Removed,
                  "unchanged part removed");
    CHECK_MESSAGE(!wintest::IsFile(path), "part gone");
    CHECK_MESSAGE(kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity).result == kelvoy::RemoveResult::Missing,
                  "a second removal finds nothing");
}

// A file renamed over the part after it was read, or a part grown since, is kept.
TEST_CASE_FIXTURE(PartFolder, "changed_part_is_kept")
{
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring path = dir + L"\\part.zip.002";
    const std::wstring fresh = dir + L"\\part.zip.002.fresh";
    CHECK_MESSAGE(wintest::WriteBytes(path, kBytes), "part written");
    CHECK_MESSAGE(wintest::WriteBytes(fresh, std::string(kBytes.size(), 'f')), "fresh part written");

    kelvoy::ReadOnlyFile file;
    CHECK_MESSAGE(OpenPart(file, path), "part opened");
    kelvoy::FileIdentity identity;
    CHECK_MESSAGE(file.Identity(identity), "identity of the open part");
    file.Close();
    // The launcher's re-download between the read and the removal. (While the
    // part is open Windows refuses a rename over it, even with delete sharing.)
    CHECK_MESSAGE(::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0, "renamed over the part");
    CHECK_MESSAGE(kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity).result == kelvoy::RemoveResult::Changed,
                  "renamed-over part reported changed");
    CHECK_MESSAGE((wintest::ReadBytes(path) == std::string(kBytes.size(), 'f')), "fresh part kept");

    CHECK_MESSAGE((OpenPart(file, path) && file.Identity(identity)), "fresh part opened");
    file.Close();
    CHECK_MESSAGE(wintest::WriteBytes(path, kBytes + "x"), "part grown");
    CHECK_MESSAGE(kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity).result == kelvoy::RemoveResult::Changed,
                  "grown part reported changed");
    CHECK_MESSAGE(wintest::IsFile(path), "grown part kept");
}

// A part left under a private name goes back under its free name by handle,
// never over a file that took that name, and never once it changed.
TEST_CASE_FIXTURE(PartFolder, "aside_part_is_restored_only_to_a_free_name")
{
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring path = dir + L"\\游戏 部分.zip.004";
    const std::wstring aside = dir + L"\\.游戏 部分.zip.004.kelvoy-0123456789abcdef";
    CHECK_MESSAGE(wintest::WriteBytes(aside, kBytes), "part aside written");
    kelvoy::ReadOnlyFile file;
    kelvoy::FileIdentity identity;
    CHECK_MESSAGE((OpenPart(file, aside) && file.Identity(identity)), "part aside opened");
    file.Close();

    CHECK_MESSAGE(wintest::WriteBytes(path, "taken"), "name taken");
    CHECK_MESSAGE(kelvoy::RestoreIfUnchanged(wintest::Utf8(aside), wintest::Utf8(path), identity).result ==
                      kelvoy::RestoreResult::NameTaken,
                  "not put back over another file");
    CHECK_MESSAGE((wintest::ReadBytes(path) == "taken"), "the file with the name kept");
    CHECK_MESSAGE(::DeleteFileW(path.c_str()) != 0, "name freed");

    CHECK_MESSAGE(kelvoy::RestoreIfUnchanged(wintest::Utf8(aside), wintest::Utf8(path), identity).result ==
                      kelvoy::RestoreResult::Restored,
                  "put back under the free name");
    CHECK_MESSAGE((wintest::ReadBytes(path) == kBytes), "part under its name");
    CHECK_MESSAGE(!wintest::IsFile(aside), "private name gone");

    CHECK_MESSAGE(wintest::WriteBytes(aside, kBytes + "x"), "another file aside");
    CHECK_MESSAGE(
        kelvoy::RestoreIfUnchanged(wintest::Utf8(aside), wintest::Utf8(dir + L"\\part.zip.005"), identity).result ==
            kelvoy::RestoreResult::Changed,
        "a changed file is not put back");
}

// A part another process holds without delete sharing cannot be removed: kept, reported failed.
TEST_CASE_FIXTURE(PartFolder, "refused_removal_is_reported")
{
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring path = dir + L"\\part.zip.003";
    CHECK_MESSAGE(wintest::WriteBytes(path, kBytes), "part written");
    kelvoy::ReadOnlyFile file;
    kelvoy::FileIdentity identity;
    CHECK_MESSAGE((OpenPart(file, path) && file.Identity(identity)), "part opened");
    file.Close();
    const HANDLE holder = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK_MESSAGE(holder != INVALID_HANDLE_VALUE, "held without delete sharing");
    const kelvoy::Removal removal = kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity);
    CHECK_MESSAGE(removal.result == kelvoy::RemoveResult::Failed, "removal refused");
    CHECK_MESSAGE(removal.cause == kelvoy::RefusalCause::InUse, "a sharing violation is told as in use");
    ::CloseHandle(holder);
    CHECK_MESSAGE(wintest::IsFile(path), "part kept");
}

// A read-only part cannot be removed: kept, the refusal told as access denied.
TEST_CASE_FIXTURE(PartFolder, "read_only_part_is_refused_as_access_denied")
{
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring path = dir + L"\\part.zip.006";
    CHECK_MESSAGE(wintest::WriteBytes(path, kBytes), "part written");
    kelvoy::ReadOnlyFile file;
    kelvoy::FileIdentity identity;
    CHECK_MESSAGE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0, "part made read-only");
    CHECK_MESSAGE((OpenPart(file, path) && file.Identity(identity)), "part opened");
    file.Close();
    const kelvoy::Removal removal = kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity);
    CHECK_MESSAGE(removal.result == kelvoy::RemoveResult::Failed, "removal refused");
    CHECK_MESSAGE(removal.cause == kelvoy::RefusalCause::AccessDenied, "access denied is told as such");
    CHECK_MESSAGE(wintest::IsFile(path), "part kept");
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A folder in a part's place is not opened as a part.
TEST_CASE_FIXTURE(PartFolder, "folder_is_not_a_part")
{
    REQUIRE_MESSAGE(temp.IsValid(), "temporary folder");
    const std::wstring path = dir + L"\\part.zip.004";
    CHECK_MESSAGE(::CreateDirectoryW(path.c_str(), nullptr) != 0, "folder made");
    kelvoy::ReadOnlyFile file;
    CHECK_MESSAGE(file.Open(wintest::Utf8(path), kelvoy::ReadOnlyFile::Access::Sequential) ==
                      kelvoy::ReadOnlyFile::OpenResult::Failed,
                  "folder refused");
    CHECK_MESSAGE(file.Error() == "not a regular file", "refusal explained");
}
