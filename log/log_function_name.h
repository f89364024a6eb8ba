#pragma once

#include <string>

namespace kelvoy {

// The enclosing function's qualified name for a log line's function field, as
// MSVC's __FUNCTION__ gives it ("KelvoyFrame::OnOpenLogFolder"), less the
// namespace all of the program's own code shares: the field names the class
// and function alone. GCC and Clang only offer the bare name or the full
// signature, so the signature is trimmed.
std::string QualifiedFunctionName(const char *prettyFunction);

} // namespace kelvoy

#if defined(_MSC_VER)
#define KELVOY_FUNCTION_NAME ::kelvoy::QualifiedFunctionName(__FUNCTION__).c_str()
#else
#define KELVOY_FUNCTION_NAME ::kelvoy::QualifiedFunctionName(__PRETTY_FUNCTION__).c_str()
#endif
