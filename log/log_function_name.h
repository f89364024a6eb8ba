#pragma once

#include <string>

// The enclosing function's qualified name for a log line's function field, as
// MSVC's __FUNCTION__ gives it ("KelvoyFrame::OnOpenLogFolder"). GCC and Clang
// only offer the bare name or the full signature, so the signature is trimmed.
std::string QualifiedFunctionName(const char *prettyFunction);

#if defined(_MSC_VER)
#define KELVOY_FUNCTION_NAME __FUNCTION__
#else
#define KELVOY_FUNCTION_NAME QualifiedFunctionName(__PRETTY_FUNCTION__).c_str()
#endif
