#pragma once

#include <string>
#include <string_view>

namespace vek {

/// Windows-1252 bytes to UTF-16. Every byte maps to one code unit; the five bytes Windows-1252
/// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
std::u16string fromCp1252(std::string_view text);

/// UTF-16 to Windows-1252 bytes; a character Windows-1252 cannot hold becomes "?" (a surrogate
/// pair counts as one character).
std::string toCp1252(std::u16string_view text);

/// Windows-1252 bytes to UTF-8 (the undefined bytes as their C1 controls).
std::string cp1252ToUtf8(std::string_view text);
/// Appends the UTF-8 form of Windows-1252 text to out, as cp1252ToUtf8 writes it.
void appendCp1252AsUtf8(std::string& out, std::string_view text);
/// UTF-8 text to Windows-1252 bytes, in out; false (out then unspecified) when text is not
/// UTF-8 or holds a character that Windows-1252 lacks.
bool utf8ToCp1252(std::string_view text, std::string& out);
/// The UTF-16 code unit of one Windows-1252 byte.
char16_t cp1252ToUnicode(unsigned char byte);
/// The Windows-1252 byte of a Unicode code point; "?" for one that Windows-1252 lacks.
char cp1252OfCodePoint(char32_t codePoint);

} // namespace vek
