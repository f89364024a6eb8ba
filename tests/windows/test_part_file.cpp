// The part file seam on Windows: a part is read through a handle that lets
// the launcher go on renaming or deleting it, and removed only while the path
// still names the file that was read, unchanged. Runs in the throw-away Wine
// prefix of the build tree, in a folder with Chinese characters and blanks.

#include "read_only_file.h"
#include "win_check.h"
#include "win_util.h"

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

// Opened by its UTF-8 name, read to the end, identified; the same file is removed.
void ReadAndRemoveUnchanged(WinCheck &check, const std::wstring &dir)
{
    check.Case("read_and_remove_unchanged");
    const std::wstring path = dir + L"\\游戏 部分.zip.001";
    WIN_CHECK(check, wintest::WriteBytes(path, kBytes), "part written");
    kelvoy::ReadOnlyFile file;
    WIN_CHECK(check, OpenPart(file, path), "part opened by its UTF-8 name");
    std::string read;
    WIN_CHECK_EQ(check, ReadAll(file, read), static_cast<std::int64_t>(kBytes.size()), "bytes read");
    WIN_CHECK(check, read == kBytes, "bytes are the part's");
    kelvoy::FileIdentity identity;
    WIN_CHECK(check, file.Identity(identity), "identity of the open part");
    WIN_CHECK_EQ(check, identity.size, static_cast<std::int64_t>(kBytes.size()), "identity size");
    file.Close();
    WIN_CHECK(check, kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity) == kelvoy::RemoveResult::Removed,
              "unchanged part removed");
    WIN_CHECK(check, !wintest::IsFile(path), "part gone");
    WIN_CHECK(check, kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity) == kelvoy::RemoveResult::Missing,
              "a second removal finds nothing");
}

// A file renamed over the part after it was read, or a part grown since, is kept.
void ChangedPartIsKept(WinCheck &check, const std::wstring &dir)
{
    check.Case("changed_part_is_kept");
    const std::wstring path = dir + L"\\part.zip.002";
    const std::wstring fresh = dir + L"\\part.zip.002.fresh";
    WIN_CHECK(check, wintest::WriteBytes(path, kBytes), "part written");
    WIN_CHECK(check, wintest::WriteBytes(fresh, std::string(kBytes.size(), 'f')), "fresh part written");

    kelvoy::ReadOnlyFile file;
    WIN_CHECK(check, OpenPart(file, path), "part opened");
    kelvoy::FileIdentity identity;
    WIN_CHECK(check, file.Identity(identity), "identity of the open part");
    file.Close();
    // The launcher's re-download between the read and the removal. (While the
    // part is open Windows refuses a rename over it, even with delete sharing.)
    WIN_CHECK(check, ::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0,
              "renamed over the part");
    WIN_CHECK(check, kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity) == kelvoy::RemoveResult::Changed,
              "renamed-over part reported changed");
    WIN_CHECK(check, wintest::ReadBytes(path) == std::string(kBytes.size(), 'f'), "fresh part kept");

    WIN_CHECK(check, OpenPart(file, path) && file.Identity(identity), "fresh part opened");
    file.Close();
    WIN_CHECK(check, wintest::WriteBytes(path, kBytes + "x"), "part grown");
    WIN_CHECK(check, kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity) == kelvoy::RemoveResult::Changed,
              "grown part reported changed");
    WIN_CHECK(check, wintest::IsFile(path), "grown part kept");
}

// A part another process holds without delete sharing cannot be removed: kept, reported failed.
void RefusedRemovalIsReported(WinCheck &check, const std::wstring &dir)
{
    check.Case("refused_removal_is_reported");
    const std::wstring path = dir + L"\\part.zip.003";
    WIN_CHECK(check, wintest::WriteBytes(path, kBytes), "part written");
    kelvoy::ReadOnlyFile file;
    kelvoy::FileIdentity identity;
    WIN_CHECK(check, OpenPart(file, path) && file.Identity(identity), "part opened");
    file.Close();
    const HANDLE holder = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    WIN_CHECK(check, holder != INVALID_HANDLE_VALUE, "held without delete sharing");
    WIN_CHECK(check, kelvoy::RemoveIfUnchanged(wintest::Utf8(path), identity) == kelvoy::RemoveResult::Failed,
              "removal refused");
    ::CloseHandle(holder);
    WIN_CHECK(check, wintest::IsFile(path), "part kept");
}

// A folder in a part's place is not opened as a part.
void FolderIsNotAPart(WinCheck &check, const std::wstring &dir)
{
    check.Case("folder_is_not_a_part");
    const std::wstring path = dir + L"\\part.zip.004";
    WIN_CHECK(check, ::CreateDirectoryW(path.c_str(), nullptr) != 0, "folder made");
    kelvoy::ReadOnlyFile file;
    WIN_CHECK(check, file.Open(wintest::Utf8(path), kelvoy::ReadOnlyFile::Access::Sequential) ==
                         kelvoy::ReadOnlyFile::OpenResult::Failed,
              "folder refused");
    WIN_CHECK(check, file.Error() == "not a regular file", "refusal explained");
}

} // namespace

int main()
{
    WinCheck check("test_part_file");
    wintest::TempDir dir(L"部分 文件");
    WIN_CHECK(check, dir.IsValid(), "temporary folder");
    ReadAndRemoveUnchanged(check, dir.Path());
    ChangedPartIsKept(check, dir.Path());
    RefusedRemovalIsReported(check, dir.Path());
    FolderIsNotAPart(check, dir.Path());
    return check.Finish();
}
