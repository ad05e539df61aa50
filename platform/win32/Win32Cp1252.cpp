/*
 * Converts text between Windows-1252 and UTF-16 by calling the system twice: the first call has no
 * output buffer and gives the length, the second fills a string of that length.
 */
#include "platform/win32/Win32Cp1252.h"

#include <windows.h>

namespace vek::win32 {

std::wstring wideFromCp1252(const std::string& text)
{
    // The system's conversion calls fail on a length of zero, so an empty text is answered before
    // them.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(1252, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(1252, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string cp1252FromWide(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(1252, 0, text.data(), size, nullptr, 0, "?", nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(1252, 0, text.data(), size, narrow.data(), length, "?", nullptr);
    return narrow;
}

} // namespace vek::win32
