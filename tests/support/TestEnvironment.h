#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vek::test {

/// A global GoogleTest environment that makes one temporary directory per run (mode 0700: the
/// tests' Firebird server runs as the same user) and removes it with its contents at the end.
class TempDirEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

/// The run's temporary directory; fails the test when the environment is not installed.
const std::string& tempDir();

/// Installs TempDirEnvironment; call from main before RUN_ALL_TESTS.
void installTempDirEnvironment();

} // namespace vek::test
