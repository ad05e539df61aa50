#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/FileLock.h"

#include "support/ExpectThrowKind.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vek::test::readBytes;
using vek::test::TemporaryFolder;

TEST(AtomicFile, ReplaceCreatesThenReplacesWhole)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.dat");
    vek::replaceFile(path, "first, a longer text");
    EXPECT_EQ(readBytes(path), "first, a longer text");
    vek::replaceFile(path, "second", vek::FlushToDisk::No);
    EXPECT_EQ(readBytes(path), "second");
    EXPECT_EQ(readBytes(path + ".tmp"), "first, a longer text"); // the next write's spare
    vek::replaceFile(path, "third");
    EXPECT_EQ(readBytes(path), "third"); // written over a longer file, cut to its length
    vek::replaceFile(path, "");
    EXPECT_EQ(readBytes(path), "");
    struct stat status
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u); // customers' names: the owner's only
}

TEST(AtomicFile, FailedReplaceKeepsTheOldFile)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.dat");
    vek::replaceFile(path, "old");
    // The temporary file cannot be made: its name is taken by a folder.
    fs::create_directory(path + ".tmp");
    EXPECT_THROW_KIND(vek::replaceFile(path, "new"), vek::EInOutError,
                      "Cannot create " + path + ".tmp: Is a directory");
    EXPECT_EQ(readBytes(path), "old");
}

TEST(AtomicFile, ReplaceInAMissingFolderNamesIt)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("missing/list.dat");
    EXPECT_THROW_KIND(vek::replaceFile(path, "x"), vek::EInOutError,
                      "Cannot create " + path + ".tmp: No such file or directory");
}

TEST(AtomicFile, ReadWholeFileAndRemove)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.dat");
    EXPECT_EQ(vek::readWholeFile(path), std::nullopt);
    const std::string big(200'000, '\x93');
    vek::replaceFile(path, big);
    EXPECT_EQ(vek::readWholeFile(path), big);
    vek::removeFile(path);
    EXPECT_FALSE(fs::exists(path));
    vek::removeFile(path); // already gone: no failure
    EXPECT_THROW(vek::readWholeFile(folder.path().string()), vek::EInOutError);
}

TEST(AtomicFile, MakeFoldersMakesTheMissingOnes)
{
    const TemporaryFolder folder;
    const std::string deep = folder.file("a/b/c");
    vek::makeFolders(deep);
    EXPECT_TRUE(fs::is_directory(deep));
    vek::makeFolders(deep);
    vek::replaceFile(folder.file("plain"), "x");
    EXPECT_THROW(vek::makeFolders(folder.file("plain/d")), vek::EInOutError);
}

// A writer killed at any moment leaves one of the two files whole, never a mix or a cut one.
TEST(AtomicFile, KilledWriterLeavesOldOrNewWhole)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.dat");
    const std::string first(300'000, 'a');
    const std::string second(200'000, 'b');
    vek::replaceFile(path, first);
    std::mt19937 random(16); // fixed seed: the same moments every run
    std::uniform_int_distribution<int> pause(0, 20'000);
    int sawFirst = 0;
    int sawSecond = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                vek::replaceFile(path, i % 2 ? first : second, vek::FlushToDisk::No);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string left = readBytes(path);
        ASSERT_TRUE(left == first || left == second) << "round " << round << ", " << left.size();
        (left == first ? sawFirst : sawSecond)++;
    }
    EXPECT_GT(sawFirst + sawSecond, 0);
}

TEST(FileLock, OneHolderAtATimeInOneProcess)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.lock");
    auto first = vek::FileLock::tryAcquire(path);
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(vek::FileLock::tryAcquire(path));
    first.reset();
    auto second = vek::FileLock::tryAcquire(path);
    ASSERT_TRUE(second);
    second->releaseAndRemove();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(vek::FileLock::tryAcquire(path));
}

TEST(FileLock, MovedLockStaysHeld)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.lock");
    auto lock = vek::FileLock::tryAcquire(path);
    ASSERT_TRUE(lock);
    vek::FileLock moved = std::move(*lock);
    lock.reset();
    EXPECT_FALSE(vek::FileLock::tryAcquire(path));
    EXPECT_EQ(moved.path(), path);
}

TEST(FileLock, KilledHolderReleasesIt)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = vek::FileLock::tryAcquire(path);
        const char byte = lock ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_FALSE(vek::FileLock::tryAcquire(path)) << "held by the other process";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(vek::FileLock::tryAcquire(path));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(FileLock, UnwritableFolderFails)
{
    const TemporaryFolder folder;
    vek::replaceFile(folder.file("plain"), "x");
    const std::string path = folder.file("plain/list.lock");
    EXPECT_THROW_KIND(vek::FileLock::tryAcquire(path), vek::EInOutError,
                      "Cannot create " + path + ": Not a directory");
}

} // namespace
