/*
 * Turns a Windows error code into the system's message in UTF-8 followed by the number;
 * LastErrorText feeds it the calling thread's code.
 */
#include "last_error.h"

#include <windows.h>

namespace kelvoy {

namespace {

std::string Utf8(const std::wstring &wide)
{
    if (wide.empty())
        return std::string();
    // The first call only measures the UTF-8 length, the second fills a string of that size.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length, nullptr, nullptr);
    return utf8;
}

} // namespace

std::string ErrorText(unsigned long code)
{
    wchar_t *message = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    std::wstring text = length > 0 && message ? std::wstring(message, length) : std::wstring();
    // The system allocated this buffer (FORMAT_MESSAGE_ALLOCATE_BUFFER), so it is freed here, once
    // text holds a copy.
    if (message)
        LocalFree(message);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    const std::string number = "error " + std::to_string(code);
    // Code 5 gives "Access is denied. (error 5)" on an English system; a code without a message
    // gives just "error" and the number.
    return text.empty() ? number : Utf8(text) + " (" + number + ")";
}

std::string LastErrorText()
{
    return ErrorText(GetLastError());
}

} // namespace kelvoy
