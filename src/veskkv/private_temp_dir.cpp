#include "veskkv/private_temp_dir.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#    include <random>
#else
#    include <stdlib.h>
#endif

namespace {

const char kPrefix[] = "veskkv-";

std::filesystem::path TempBase()
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path() : base;
}

std::filesystem::path MakeUnique(const std::filesystem::path &base)
{
#ifdef _WIN32
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path candidate =
            base / (std::string(kPrefix) + std::to_string(entropy()) + "-" + std::to_string(entropy()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error))
            return candidate;
        if (error)
            return std::filesystem::path();
    }
    return std::filesystem::path();
#else
    std::string pattern = (base / (std::string(kPrefix) + "XXXXXX")).string();
    if (!mkdtemp(&pattern[0]))
        return std::filesystem::path();
    return std::filesystem::path(pattern);
#endif
}

} // namespace

PrivateTempDir::PrivateTempDir()
{
    const std::filesystem::path base = TempBase();
    if (!base.empty())
        path_ = MakeUnique(base);
}

PrivateTempDir::~PrivateTempDir()
{
    if (path_.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}
