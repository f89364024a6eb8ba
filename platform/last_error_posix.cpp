/*
 * Turns errno codes into text through the standard library's system category.
 */
#include "last_error.h"

#include <cerrno>
#include <system_error>

namespace kelvoy {

std::string ErrorText(int code)
{
    return std::system_category().message(code);
}

std::string LastErrorText()
{
    return ErrorText(errno);
}

} // namespace kelvoy
