#pragma once

#include "platform/core/base/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

namespace vek::test::detail {

inline ::testing::AssertionResult messageIs(const char*, const char*, const std::string& actual,
                                            const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the message is \"" << actual << "\"\n   expected \"" << expected << "\"";
}

template <class Matcher>
requires(!std::is_convertible_v<const Matcher&, std::string>)::testing::AssertionResult
    messageIs(const char*, const char*, const std::string& actual, const Matcher& matcher)
{
    const ::testing::Matcher<const std::string&> check =
        ::testing::SafeMatcherCast<const std::string&>(matcher);
    if (check.Matches(actual))
        return ::testing::AssertionSuccess();
    std::ostringstream expected;
    check.DescribeTo(&expected);
    return ::testing::AssertionFailure()
           << "the message is \"" << actual << "\"\n   expected " << expected.str();
}

} // namespace vek::test::detail

/// Checks that statement throws the exception class kind, that its kind name is #kind and that
/// its message is exactly message, or matches it when message is a matcher
/// (::testing::HasSubstr("..."), ::testing::_). kind may be qualified (vek::EConvertError). An
/// optional fourth argument, a callable taking the caught const kind&, checks more of it (its
/// codes, its status).
#define EXPECT_THROW_KIND(statement, kind, message, ...)                                           \
    do {                                                                                           \
        bool vekCaught = false;                                                                    \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const kind& vekFailure) {                                                         \
            vekCaught = true;                                                                      \
            EXPECT_EQ(std::string(#kind).substr(std::string(#kind).rfind(':') + 1),                \
                      std::string(vekFailure.className()));                                        \
            EXPECT_PRED_FORMAT2(::vek::test::detail::messageIs, std::string(vekFailure.what()),    \
                                message);                                                          \
            __VA_OPT__((__VA_ARGS__)(vekFailure);)                                                 \
        }                                                                                          \
        EXPECT_TRUE(vekCaught) << "expected " #kind " from " #statement;                           \
    } while (false)
