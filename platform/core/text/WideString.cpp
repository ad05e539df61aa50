/*
 * Allocates and reads UTF-16 strings that carry their byte length just before the first character.
 * Callers hold a pointer to the characters, and blockOf steps back to the start of the allocation,
 * which is what free needs.
 */
#include "platform/core/text/WideString.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace vek {
namespace {

constexpr std::size_t kPrefixBytes = sizeof(std::uint32_t);

unsigned char* blockOf(const char16_t* text)
{
    // Valid only for a non-null pointer from allocWideString; the callers test for null first.
    return reinterpret_cast<unsigned char*>(const_cast<char16_t*>(text)) - kPrefixBytes;
}

} // namespace

char16_t* allocWideString(const char16_t* text, std::uint32_t length)
{
    // The byte length must fit the 32-bit prefix.
    if (length > (std::numeric_limits<std::uint32_t>::max() - 2) / 2)
        throw std::bad_alloc();
    const std::uint32_t byteLength = length * 2;
    auto* block =
        static_cast<unsigned char*>(std::malloc(kPrefixBytes + std::size_t{byteLength} + 2));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, &byteLength, kPrefixBytes);
    auto* characters = reinterpret_cast<char16_t*>(block + kPrefixBytes);
    if (text)
        std::memcpy(characters, text, byteLength);
    else
        std::memset(characters, 0, byteLength);
    // The terminator is allocated but not counted in the stored length.
    characters[length] = u'\0';
    return characters;
}

void freeWideString(char16_t* text) noexcept
{
    if (text)
        std::free(blockOf(text));
}

std::uint32_t wideStringByteLength(const char16_t* text) noexcept
{
    if (!text)
        return 0;
    std::uint32_t byteLength = 0;
    std::memcpy(&byteLength, blockOf(text), kPrefixBytes);
    return byteLength;
}

std::uint32_t wideStringLength(const char16_t* text) noexcept
{
    return wideStringByteLength(text) / 2;
}

std::u16string wideStringText(const char16_t* text)
{
    if (!text)
        return {};
    // Copying by stored length instead of up to a NUL keeps any NUL characters inside the text.
    return std::u16string(text, wideStringLength(text));
}

} // namespace vek
