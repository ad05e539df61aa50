#pragma once

#include <array>
#include <string_view>

namespace vek {

/// A set of single-byte characters (the platform's "set of char").
class CharSet
{
public:
    constexpr CharSet() = default;
    constexpr explicit CharSet(std::string_view characters)
    {
        for (const char c : characters)
            m_members[static_cast<unsigned char>(c)] = true;
    }

    constexpr bool contains(char c) const { return m_members[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> m_members{};
};

} // namespace vek
