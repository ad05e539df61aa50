#pragma once

#include "platform/core/base/Exception.h"

#include <gtest/gtest.h>

#include <string>

/// Checks that statement throws the exception class kind, that its kind name is #kind and that
/// its message is exactly message. kind may be qualified (vek::EConvertError). An optional fourth
/// argument, a callable taking the caught const kind&, checks more of it (its codes, its status).
#define EXPECT_THROW_KIND(statement, kind, message, ...)                                           \
    do {                                                                                           \
        bool vekCaught = false;                                                                    \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const kind& vekFailure) {                                                         \
            vekCaught = true;                                                                      \
            EXPECT_EQ(std::string(#kind).substr(std::string(#kind).rfind(':') + 1),                \
                      std::string(vekFailure.className()));                                        \
            EXPECT_EQ(std::string(vekFailure.what()), std::string(message));                       \
            __VA_OPT__((__VA_ARGS__)(vekFailure);)                                                 \
        }                                                                                          \
        EXPECT_TRUE(vekCaught) << "expected " #kind " from " #statement;                           \
    } while (false)
