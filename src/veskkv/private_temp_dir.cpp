/*
 * Chooses folders for private store copies, makes one directory at a time in them and deletes it
 * again. Bases gives the candidates in order of preference, Create makes a directory in one of
 * them, and path_ remembers it until Remove. RemoveStale works apart from any object, finding
 * leftovers by name prefix, owner and age.
 */
#include "private_temp_dir.h"

#include <system_error>

#include "native_path.h"
#include "log_line.h"
#include "log_manager.h"
#include "private_files.h"

namespace kelvoy {

namespace fs = std::filesystem;

namespace {

const char kPrefix[] = "veskkv-";
const char kLogTempFolder[] = "tmp";

} // namespace

std::vector<PrivateTempDir::Base> PrivateTempDir::Bases()
{
    std::vector<Base> bases;
    const fs::path system = SystemTempFolder();
    if (!system.empty())
        bases.push_back(Base{system, false});
    const std::string logDir = LogManager::Instance().GetLogDir();
    if (!logDir.empty())
        bases.push_back(Base{NativePath(logDir) / kLogTempFolder, true});
    return bases;
}

void PrivateTempDir::RemoveStale(const std::vector<Base> &bases)
{
    const std::string prefix(kPrefix);
    for (const Base &base : bases) {
        if (base.ours && !IsDirectoryItself(base.folder))
            continue;
        std::error_code error;
        // A missing or unreadable base sets error, which skips the loop and moves on to the next
        // base.
        fs::directory_iterator it(base.folder, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::path entry = it->path();
            // Compares only the first 7 characters, so "veskkv-a1B2c3" matches and "veskkv" does
            // not.
            if (entry.filename().u8string().compare(0, prefix.size(), prefix) != 0)
                continue;
            if (!IsOwnDirectoryOlderThan(entry, kStaleAge))
                continue;
            // Kept apart from the iterator's error, so one failed removal does not end the walk.
            std::error_code removeError;
            fs::remove_all(entry, removeError);
            if (removeError)
                LOG_WARNING << "stale private folder " << entry.u8string()
                            << " could not be removed: " << removeError.message();
        }
    }
}

PrivateTempDir::~PrivateTempDir()
{
    Remove();
}

bool PrivateTempDir::Create(const Base &base, std::string &error)
{
    Remove();
    if (base.ours && !EnsureOwnDirectory(base.folder, error))
        return false;
    fs::path made;
    if (!MakeUniqueDirectory(base.folder, kPrefix, made, error))
        return false;
    // Set only after success, so IsValid stays false when Create fails.
    path_ = made;
    return true;
}

void PrivateTempDir::Remove()
{
    if (path_.empty())
        return;
    std::error_code error;
    fs::remove_all(path_, error);
    if (error)
        LOG_WARNING << "private folder " << path_.u8string() << " could not be removed: " << error.message();
    // Forgotten even when removal failed; what remains is left to a later RemoveStale.
    path_.clear();
}

} // namespace kelvoy
