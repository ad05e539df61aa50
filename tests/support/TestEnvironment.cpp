/*
 * Keeps one temporary directory for the whole run in a file-level string: SetUp() creates it,
 * tempDir() hands it out and TearDown() removes it.
 */
#include "support/TestEnvironment.h"

#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

namespace vek::test {
namespace {

std::string g_tempDir;

} // namespace

void TempDirEnvironment::SetUp()
{
    // mkdtemp replaces the X characters in place, so pattern then holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vek-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    g_tempDir = pattern;
}

void TempDirEnvironment::TearDown()
{
    std::error_code ignored;
    if (!g_tempDir.empty())
        std::filesystem::remove_all(g_tempDir, ignored);
    g_tempDir.clear();
}

const std::string& tempDir()
{
    if (g_tempDir.empty())
        ADD_FAILURE() << "TempDirEnvironment is not installed";
    return g_tempDir;
}

// GoogleTest takes ownership of the environment and deletes it.
void installTempDirEnvironment()
{
    ::testing::AddGlobalTestEnvironment(new TempDirEnvironment);
}

} // namespace vek::test
