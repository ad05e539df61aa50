/*
 * Exercises the file helpers on real files, each test in a temporary folder of its own: replacing
 * a file whole, reading it whole under a size limit, setting it aside and locking it. Tables of
 * foreign objects (named pipe, folder, symbolic link) drive the parameterised tests: a row's
 * function puts the object in place, then the test checks how the helper answers and what is left
 * on disk. There alarm(20) comes before the first call that a named pipe could block. Two tests
 * fork a child and end it with SIGKILL to see what a sudden death leaves behind.
 */
#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/WholeFile.h"
#include "platform/core/base/FileLock.h"

#include "platform/core/base/Exception.h"

#include "support/ExpectThrowKind.h"
#include "support/FileSizeLimit.h"
#include "support/RowName.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <vector>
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

// The order of the texts matters. The second write leaves the 20 bytes of the first text under the
// temporary name, and the third puts 5 bytes there; without the cut, 15 old bytes would follow
// "third".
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
    // The new bytes cannot be written whole, as on a full disk.
    {
        // Two bytes are one fewer than "new" needs. "old" is as long, so it has to be written
        // before the limit exists, and the limit lives only in this block.
        const vek::test::FileSizeLimit limit(2);
        EXPECT_THROW_KIND(vek::replaceFile(path, "new"), vek::EInOutError,
                          "Cannot write " + path + ".tmp: File too large");
    }
    EXPECT_EQ(readBytes(path), "old");
    // The cut temporary file is removed on failure too, so no half-written bytes stay beside the
    // old file.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// What a name can hold besides a regular file, made at path.
struct ForeignKind
{
    // FileLockForeign compares this with "NamedPipe" to pick a row; renaming that row would
    // silently drop a check there.
    std::string name;
    std::string kind; ///< as the messages say it
    // Only the symbolic link row uses elsewhere: it puts a regular file there for the link to
    // point to.
    std::function<void(const std::string& path, const std::string& elsewhere)> make;
};

// The functions return void because ASSERT_EQ leaves the enclosing function with a plain return. A
// failed assertion therefore ends only the row's function, not the test that called it.
const ForeignKind kForeignKinds[] = {
    {"NamedPipe", "a named pipe",
     [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"Folder", "a folder",
     [](const std::string& path, const std::string&) { fs::create_directory(path); }},
    {"Symlink", "a symbolic link",
     [](const std::string& path, const std::string& elsewhere) {
         // Known bytes in the target, so that a write passing through the link would show as a
         // change.
         vek::test::writeBytes(elsewhere, "someone else's");
         fs::create_symlink(elsewhere, path);
     }},
};

using vek::test::byName;

struct ForeignName
{
    std::string name;
    ForeignKind kind;
    bool temporary; ///< the temporary name, else the file's own
};

// Pairs each kind with both names: three kinds give six rows, from TemporaryNamedPipe to
// FileSymlink. The names are letters only, as GoogleTest allows just letters, digits and
// underscores in them.
std::vector<ForeignName> foreignNames()
{
    std::vector<ForeignName> names;
    for (const ForeignKind& kind : kForeignKinds) {
        names.push_back({"Temporary" + kind.name, kind, true});
        names.push_back({"File" + kind.name, kind, false});
    }
    return names;
}

class AtomicFileForeignName : public ::testing::TestWithParam<ForeignName>
{
};

// A named pipe, a folder or a link under either name is moved aside, never written through nor
// exchanged into the temporary name; writes go on as before. Bounded: a pipe that blocked the
// open would end the test by the alarm.
TEST_P(AtomicFileForeignName, IsSetAsideAndTheWritesGoOn)
{
    const ForeignName& param = GetParam();
    const TemporaryFolder folder;
    const std::string path = folder.file("list.dat");
    const std::string elsewhere = folder.file("elsewhere");
    const std::string foreign = param.temporary ? path + ".tmp" : path;
    // The temporary name is tried beside an existing file. This relies on the first write leaving
    // that name free, since mkfifo and create_symlink fail on a taken one. For the file's own name
    // nothing is written, as the foreign object takes its place.
    if (param.temporary)
        vek::replaceFile(path, "old");
    param.kind.make(foreign, elsewhere);
    ::alarm(20);
    // Only the first write meets the foreign object and reports it, in one note. The second finds
    // regular files or free names, so its notes must be empty.
    const std::vector<std::string> notes = vek::replaceFile(path, "new");
    const std::vector<std::string> later = vek::replaceFile(path, "newer");
    ::alarm(0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], foreign + " was " + param.kind.kind +
                            ", not a regular file; set aside as " + foreign + ".bad");
    EXPECT_TRUE(later.empty());
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
    EXPECT_EQ(readBytes(path), "newer");
    EXPECT_EQ(fs::symlink_status(path + ".tmp").type(), fs::file_type::regular);
    // symlink_status examines the link itself; status would follow it and call the set-aside link
    // a regular file. The next check is needed as well, because a name that does not exist is not
    // a regular file either.
    EXPECT_NE(fs::symlink_status(foreign + ".bad").type(), fs::file_type::regular);
    EXPECT_NE(fs::symlink_status(foreign + ".bad").type(), fs::file_type::not_found);
    // True only for the symbolic link rows; the other kinds never create this file.
    if (fs::exists(elsewhere)) {
        EXPECT_EQ(readBytes(elsewhere), "someone else's");
    }
}

INSTANTIATE_TEST_SUITE_P(AtomicFile, AtomicFileForeignName, ::testing::ValuesIn(foreignNames()),
                         byName);

class ReadWholeFileForeign : public ::testing::TestWithParam<ForeignKind>
{
};

TEST_P(ReadWholeFileForeign, IsRefusedWithoutWaiting)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("settings.ini");
    // Nobody opens the pipe for writing, so an ordinary blocking open for reading would wait until
    // the alarm ends the whole test program.
    GetParam().make(path, folder.file("elsewhere"));
    ::alarm(20);
    EXPECT_THROW_KIND(vek::readWholeFile(path), vek::EInOutError,
                      "Cannot read " + path + ": it is " + GetParam().kind +
                          ", not a regular file");
    ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(AtomicFile, ReadWholeFileForeign, ::testing::ValuesIn(kForeignKinds),
                         byName);

// The reader's callers that follow links (the embedded engine's installed files, links into
// /etc on Debian): the file behind the link is read, anything else behind it is refused as
// what it is, and a dangling link is no file.
struct LinkedCase
{
    std::string name;
    std::function<void(const std::string& target)> make; ///< what the link points to
    vek::WholeFile::Status status;
    // Empty unless the status is NotRegular; a missing target has no kind to tell.
    std::string kind;
};

const LinkedCase kLinkedCases[] = {
    {"RegularFile", [](const std::string& target) { vek::test::writeBytes(target, "conf"); },
     vek::WholeFile::Status::Read, ""},
    {"NamedPipe",
     [](const std::string& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
     vek::WholeFile::Status::NotRegular, "a named pipe"},
    {"Folder", [](const std::string& target) { fs::create_directory(target); },
     vek::WholeFile::Status::NotRegular, "a folder"},
    {"Nothing", [](const std::string&) {}, vek::WholeFile::Status::Missing, ""},
};

class ReadWholeFollowingLinks : public ::testing::TestWithParam<LinkedCase>
{
};

TEST_P(ReadWholeFollowingLinks, ReadsOrRefusesWhatTheLinkPointsTo)
{
    const TemporaryFolder folder;
    const std::string target = folder.file("target");
    const std::string link = folder.file("firebird.conf");
    GetParam().make(target);
    fs::create_symlink(target, link);
    ::alarm(20);
    const vek::WholeFile followed = vek::readWhole(link, vek::kAnySize, vek::Links::Follow);
    ::alarm(0);
    EXPECT_EQ(followed.status, GetParam().status);
    EXPECT_EQ(followed.kind, GetParam().kind);
    if (GetParam().status == vek::WholeFile::Status::Read)
        EXPECT_EQ(followed.content, "conf");
    // Without Follow the link itself is refused, whatever it points to.
    const vek::WholeFile refused = vek::readWhole(link);
    EXPECT_EQ(refused.status, vek::WholeFile::Status::NotRegular);
    EXPECT_EQ(refused.kind, "a symbolic link");
}

INSTANTIATE_TEST_SUITE_P(AtomicFile, ReadWholeFollowingLinks, ::testing::ValuesIn(kLinkedCases),
                         byName);

TEST(AtomicFile, ReadWholeTellsTheSizeOfAFileOverTheLimit)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("users");
    vek::test::writeBytes(path, std::string(101, 'x'));
    // The limit is inclusive: 101 bytes are too many for 100, yet the last check reads the same
    // file whole with a limit of 101. The refusal comes as a status with the true size, not as an
    // exception.
    const vek::WholeFile file = vek::readWhole(path, 100);
    EXPECT_EQ(file.status, vek::WholeFile::Status::TooLarge);
    EXPECT_EQ(file.size, 101u);
    EXPECT_TRUE(file.content.empty());
    EXPECT_EQ(vek::readWhole(path, 101).content, std::string(101, 'x'));
}

TEST(AtomicFile, HugeFileIsRefusedUnread)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("huge");
    {
        std::ofstream(path, std::ios::binary) << "x";
    }
    // 1 << 30 is the 1073741824 of the message below, and 1 << 20 its 1048576.
    fs::resize_file(path, std::uintmax_t{1} << 30); // sparse: no disk taken
    EXPECT_THROW_KIND(vek::readWholeFile(path, 1 << 20), vek::EInOutError,
                      "Cannot read " + path + ": 1073741824 bytes, more than the 1048576 it may have");
    // A missing file gives an empty optional rather than an exception, so a caller can tell it
    // from a refused one.
    EXPECT_EQ(vek::readWholeFile(folder.file("missing"), 1 << 20), std::nullopt);
}

TEST(AtomicFile, SetAsideKeepsEarlierOnes)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.dat");
    // A plain rename would replace an earlier .bad file, so each round has to find a free name:
    // "first" takes .bad, "second" .bad.1 and "third" .bad.2.
    for (const char* content : {"first", "second", "third"}) {
        vek::test::writeBytes(path, content);
        vek::setAsideFile(path, ".bad");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readBytes(path + ".bad"), "first");
    EXPECT_EQ(readBytes(path + ".bad.1"), "second");
    EXPECT_EQ(readBytes(path + ".bad.2"), "third");
    // The message names the plain .bad target, although "first" already has that name.
    EXPECT_THROW_KIND(vek::setAsideFile(path, ".bad"), vek::EInOutError,
                      "Cannot rename " + path + " to " + path + ".bad: No such file or directory");
}

TEST(AtomicFile, ReplaceInAMissingFolderNamesIt)
{
    const TemporaryFolder folder;
    // The folder is never made: replaceFile does not create folders. The error names the .tmp
    // file, as that is the one the write tries to create.
    const std::string path = folder.file("missing/list.dat");
    EXPECT_THROW_KIND(vek::replaceFile(path, "x"), vek::EInOutError,
                      "Cannot create " + path + ".tmp: No such file or directory");
}

TEST(AtomicFile, ReadWholeFileAndRemove)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.dat");
    EXPECT_EQ(vek::readWholeFile(path), std::nullopt);
    // A byte above 0x7F that is not valid UTF-8 by itself: the content must come back byte for
    // byte, without any text conversion.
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
    // Folders that already exist are no failure; a regular file in the middle of the path, as
    // below, is one.
    vek::makeFolders(deep);
    vek::replaceFile(folder.file("plain"), "x");
    EXPECT_THROW(vek::makeFolders(folder.file("plain/d")), vek::EInOutError);
}

// A writer killed at any moment leaves one of the two files whole, never a mix or a cut one.
TEST(AtomicFile, KilledWriterLeavesOldOrNewWhole)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.dat");
    // The texts differ in both letter and length, so a mixed file or a cut one equals neither.
    const std::string first(300'000, 'a');
    const std::string second(200'000, 'b');
    // With the file in place before the first fork, a child killed before its first write leaves
    // the first text, not a missing file.
    vek::replaceFile(path, first);
    std::mt19937 random(16); // fixed seed: the same moments every run
    std::uniform_int_distribution<int> pause(0, 20'000);
    int sawFirst = 0;
    int sawSecond = 0;
    // Each round starts from what the last killed writer left, which may include an unfinished
    // temporary file, so going on after a crash is covered as well.
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end, so the child does not run on into the parent's checks. Even
            // turns write the second text, odd ones the first.
            for (int i = 0;; ++i)
                vek::replaceFile(path, i % 2 ? first : second, vek::FlushToDisk::No);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Shows that the signal ended the child; a child that had exited by itself would prove
        // nothing about being killed.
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
    // A refused lock is an empty result, not an exception. It must be refused within one process
    // too, which classic fcntl record locks would not do, as they belong to the process.
    EXPECT_FALSE(vek::FileLock::tryAcquire(path));
    first.reset();
    auto second = vek::FileLock::tryAcquire(path);
    ASSERT_TRUE(second);
    // Removes the lock file as well; the last check shows that the next attempt makes it anew.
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
    // The optional still holds the moved-from lock. Resetting it runs that object's destructor,
    // which must not release what moved now owns.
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
        // The child takes the lock after the fork, so the parent inherits no descriptor of it and
        // truly competes with another process.
        auto lock = vek::FileLock::tryAcquire(path);
        const char byte = lock ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has reported, so the attempt below cannot come before the child's
    // own.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_FALSE(vek::FileLock::tryAcquire(path)) << "held by the other process";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL lets no destructor run, so the release has to come from the system. The waitpid
    // above makes sure the child has ended before this attempt.
    EXPECT_TRUE(vek::FileLock::tryAcquire(path));
    ::close(ready[0]);
    ::close(ready[1]);
}

class FileLockForeign : public ::testing::TestWithParam<ForeignKind>
{
};

// Only a regular file is ever locked: anything else under the lock's name is refused at once.
TEST_P(FileLockForeign, IsRefused)
{
    const TemporaryFolder folder;
    const std::string path = folder.file("list.lock");
    GetParam().make(path, folder.file("elsewhere"));
    ::alarm(20);
    EXPECT_THROW(vek::FileLock::tryAcquire(path), vek::EInOutError);
    ::alarm(0);
    if (GetParam().name == "NamedPipe")
        EXPECT_THROW_KIND(vek::FileLock::tryAcquire(path), vek::EInOutError,
                          "Cannot lock " + path + ": it is a named pipe, not a regular file");
    // In the symbolic link row the target must keep its bytes. For the other kinds the file does
    // not exist, and readBytes gives an empty string for it.
    EXPECT_EQ(readBytes(folder.file("elsewhere")), fs::exists(folder.file("elsewhere"))
                                                       ? "someone else's"
                                                       : "");
}

INSTANTIATE_TEST_SUITE_P(FileLock, FileLockForeign, ::testing::ValuesIn(kForeignKinds), byName);

TEST(FileLock, UnwritableFolderFails)
{
    const TemporaryFolder folder;
    // A regular file stands where the folder should be. Unlike a folder without write permission,
    // this fails for root as well.
    vek::replaceFile(folder.file("plain"), "x");
    const std::string path = folder.file("plain/list.lock");
    EXPECT_THROW_KIND(vek::FileLock::tryAcquire(path), vek::EInOutError,
                      "Cannot create " + path + ": Not a directory");
}

} // namespace
