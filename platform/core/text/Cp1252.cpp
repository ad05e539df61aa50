#include "platform/core/text/Cp1252.h"

#include <array>

namespace vek {
namespace {

// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char16_t cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHigh[byte - 0x80u];
    return byte;
}

char cp1252OfCodePoint(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    // The position in the table gives the byte: U+2122 sits at index 25 and becomes 0x99.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == codePoint)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

std::u16string fromCp1252(std::string_view text)
{
    std::u16string result(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        result[i] = cp1252ToUnicode(static_cast<unsigned char>(text[i]));
    return result;
}

void appendCp1252AsUtf8(std::string& out, std::string_view text)
{
    for (const char byte : text) {
        const char16_t unit = cp1252ToUnicode(static_cast<unsigned char>(byte));
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            // Two bytes hold up to 11 bits: U+00E9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            // Three bytes are enough, since no table entry exceeds 0x2122: U+20AC becomes E2 82
            // AC.
            out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
}

std::string cp1252ToUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    appendCp1252AsUtf8(result, text);
    return result;
}

std::string toCp1252(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The low half is skipped along with the high one, otherwise a pair would give two
        // question marks. An unpaired surrogate falls through and becomes "?" in
        // cp1252OfCodePoint.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            result.push_back('?');
            ++i;
            continue;
        }
        result.push_back(cp1252OfCodePoint(unit));
    }
    return result;
}

bool utf8ToCp1252(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are no UTF-8.
        constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kShortest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        const char byte = cp1252OfCodePoint(codePoint);
        if (byte == '?' && codePoint != U'?')
            return false;
        out.push_back(byte);
        i += length;
    }
    return true;
}

} // namespace vek
