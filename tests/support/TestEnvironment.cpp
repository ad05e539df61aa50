/*
 * Keeps the run's one temporary folder in file-level state: SetUp makes it and caches its path,
 * tempDir hands that path out, and TearDown removes the folder, so the path holds only between the
 * two.
 */
#include "support/TestEnvironment.h"

#include "support/TemporaryFolder.h"

#include <memory>

namespace vek::test {
namespace {

std::unique_ptr<TemporaryFolder> g_folder;
std::string g_tempDir;

} // namespace

void TempDirEnvironment::SetUp()
{
    g_folder = std::make_unique<TemporaryFolder>("vek-test");
    g_tempDir = g_folder->path().string();
}

void TempDirEnvironment::TearDown()
{
    g_folder.reset();
    g_tempDir.clear();
}

const std::string& tempDir()
{
    if (g_tempDir.empty())
        ADD_FAILURE() << "TempDirEnvironment is not installed";
    return g_tempDir;
}

void installTempDirEnvironment()
{
    ::testing::AddGlobalTestEnvironment(new TempDirEnvironment);
}

} // namespace vek::test
