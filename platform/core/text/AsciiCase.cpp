/*
 * Folds and compares text byte by byte through the header's two character functions, so bytes
 * outside the ASCII letters must match exactly.
 */
#include "platform/core/text/AsciiCase.h"

#include <algorithm>

namespace vek {

std::string asciiUpper(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        c = asciiUpper(c);
    return folded;
}

std::string asciiLower(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        c = asciiLower(c);
    return folded;
}

bool equalsNoCase(std::string_view left, std::string_view right)
{
    // The size test comes first because std::equal reads as many bytes from right as left has.
    return left.size() == right.size()
           && std::equal(left.begin(), left.end(), right.begin(),
                         [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool lessNoCase(std::string_view left, std::string_view right)
{
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
            // Comparing as unsigned puts bytes above 127 after ASCII even where char is signed.
            return static_cast<unsigned char>(asciiLower(a)) < static_cast<unsigned char>(asciiLower(b));
        });
}

} // namespace vek
