#include "log_function_name.h"

namespace kelvoy {

std::string QualifiedFunctionName(const char *prettyFunction)
{
    if (!prettyFunction)
        return std::string();
    const std::string signature(prettyFunction);

    // The parameter list opens at the first '(' outside template brackets;
    // the return type ends at the last blank before the name at that depth.
    int depth = 0;
    std::size_t open = std::string::npos;
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0 && c == ' ')
            nameStart = i + 1;
        else if (depth == 0 && c == '(') {
            const std::string name = signature.substr(nameStart, i - nameStart);
            if (name.size() >= 8 && name.compare(name.size() - 8, 8, "operator") == 0)
                continue;
            open = i;
            break;
        }
    }
    std::string name = open == std::string::npos ? signature : signature.substr(nameStart, open - nameStart);
    static const std::string kOwnNamespace = "kelvoy::";
    if (name.compare(0, kOwnNamespace.size(), kOwnNamespace) == 0)
        name.erase(0, kOwnNamespace.size());
    return name;
}

} // namespace kelvoy
