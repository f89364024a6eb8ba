/*
 * Parses digits, one optional unit letter and trailing white space; anything left over makes the
 * result 0.
 */
#include "cpu_cache.h"

#include <cctype>

namespace kelvoy {

std::int64_t CacheSizeText(const std::string &text)
{
    std::int64_t value = 0;
    size_t at = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        if (value > (std::int64_t(1) << 40))
            return 0;
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (at == 0)
        return 0;
    std::int64_t unit = 1;
    if (at < text.size() && (text[at] == 'K' || text[at] == 'M' || text[at] == 'G')) {
        unit = text[at] == 'K' ? 1024 : text[at] == 'M' ? 1024 * 1024 : 1024 * 1024 * 1024;
        ++at;
    }
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // "512K" gives 512 * 1024 = 524288, while "512KB" stops at the B and gives 0.
    return at == text.size() ? value * unit : 0;
}

} // namespace kelvoy
