#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

/// The shared wide-string allocator of the boundary: a 32-bit byte length in the four bytes
/// before the first character, the UTF-16 text, a 16-bit NUL after it. A null pointer is the
/// empty string. The caller owns the result and releases it with freeWideString.
/// text may be null: the characters are then zero. Throws std::bad_alloc when memory is short.
char16_t* allocWideString(const char16_t* text, std::uint32_t length);
/// Releases a string of allocWideString; null does nothing.
void freeWideString(char16_t* text) noexcept;
/// The length in characters (byte length / 2); 0 for null.
std::uint32_t wideStringLength(const char16_t* text) noexcept;
/// The byte length stored before the text; 0 for null.
std::uint32_t wideStringByteLength(const char16_t* text) noexcept;

/// A copy of the characters of a wide string (empty for null).
std::u16string wideStringText(const char16_t* text);

} // namespace vek
