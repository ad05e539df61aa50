#pragma once

#include <string>

namespace vek::test {

/// Names a row of a parameterised test after its name field:
/// INSTANTIATE_TEST_SUITE_P(Rows, Suite, ::testing::ValuesIn(kCases), vek::test::byName).
struct RowName
{
    template <class Info> std::string operator()(const Info& info) const
    {
        return std::string(info.param.name);
    }
};

inline constexpr RowName byName{};

} // namespace vek::test
