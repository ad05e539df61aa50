#pragma once

#include <string>
#include <string_view>

namespace vek {

// Case folding of ASCII letters only. Unlike std::toupper these never read the C library's
// locale, which a Qt application sets from the environment, so a byte above 127 always stays
// as it is.

constexpr char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

/// The text with its ASCII letters in upper case.
std::string asciiUpper(std::string_view text);
/// The text with its ASCII letters in lower case.
std::string asciiLower(std::string_view text);

/// Equal texts when ASCII letters are compared without regard to case.
bool equalsNoCase(std::string_view left, std::string_view right);

/// The text begins with the prefix, ASCII letters compared without regard to case.
bool startsWithNoCase(std::string_view text, std::string_view prefix);

/// A strict order of texts that ignores the case of ASCII letters (for ordered containers).
bool lessNoCase(std::string_view left, std::string_view right);

} // namespace vek
