/*
 * Converts text between the UTF-8 or Windows-1252 of std::string and the UTF-16 of Windows calls.
 * Each conversion calls the system twice, first with no buffer to learn the length, then to fill a
 * string of that size.
 */
#include "platform/core/base/Win32Text_p.h"

#include <windows.h>

namespace vek::detail {

std::wstring widePath(std::string_view utf8)
{
    // The system functions reject a length of 0, so empty text is answered here.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // With an explicit size no terminator is counted: the two UTF-8 bytes of "é" give a length of
    // 1.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string narrowPath(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string win32Reason(unsigned long code)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer, hence LocalFree once the text is copied. Inserts such as %1
    // stay as written, since no arguments are passed.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
        0, nullptr);
    std::wstring reason = length > 0 ? std::wstring(text, length) : std::wstring();
    if (text)
        ::LocalFree(text);
    // System texts usually end in a period and line break, which would split the caller's message.
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L'.' || reason.back() == L' '))
        reason.pop_back();
    if (reason.empty())
        return "system error " + std::to_string(code);
    // The module's messages are Windows-1252 text.
    const int size = static_cast<int>(reason.size());
    // Characters that Windows-1252 lacks become a similar or default character.
    const int bytes =
        ::WideCharToMultiByte(1252, 0, reason.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(1252, 0, reason.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace vek::detail
