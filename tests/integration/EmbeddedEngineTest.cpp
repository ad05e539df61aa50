// The embedded engine's folders: what is made for a user, what is refused, what is left alone.
// Each case runs in a child process of its own, whose environment it may change.

#include "platform/core/firebird/EmbeddedEngine.h"
#include "platform/core/base/Exception.h"

#include "support/RowName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes. A file that cannot be opened gives an empty string and no error, so
// a missing firebird.conf shows up as a failed search in the caller.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both variables may be set in the shell that starts the tests. Calling this inside the child
// keeps the change out of the parent, which runs the later cases.
void clearEngineVariables()
{
    ::unsetenv("FIREBIRD");
    ::unsetenv("FIREBIRD_LOCK");
}

// Exits 0 when check holds, else prints why and exits 1.
template <typename Check> [[noreturn]] void exitWith(Check check)
{
    try {
        // A refusal by prepareEmbeddedEngineIn arrives here as an exception. Its message goes to
        // stderr, where EXPECT_EXIT matches it, and the exit code 1 is what the refused cases
        // expect.
        check();
    } catch (const std::exception& failure) {
        std::cerr << "failure: " << failure.what() << std::endl;
        std::_Exit(1);
    }
    // _Exit skips exit handlers and static destructors, so the child does not tear down what it
    // shares in form with the test program.
    std::_Exit(0);
}

// An EXPECT that fails inside the child would not be counted by the parent, so a failed condition
// has to end the child with code 1. The loop around the body makes the macro one statement, usable
// in an if without braces.
#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::cerr << "not so: " #condition << std::endl;                                       \
            std::_Exit(1);                                                                         \
        }                                                                                          \
    } while (false)

// Only builds the path and creates nothing. Every case needs a name of its own, as several check
// that the folder does not exist yet or count what is in it.
std::string folderFor(const char* name)
{
    return (fs::path(vek::test::tempDir()) / name).string();
}

TEST(EmbeddedEngine, MakesTheUsersFoldersAndASharingConfiguration)
{
    const std::string folder = folderFor("engine-fresh");
    EXPECT_EXIT(
        exitWith([&] {
            clearEngineVariables();
            vek::prepareEmbeddedEngineIn(folder);
            struct stat status
            {
            };
            // lstat does not follow links, so a link standing in the folder's place would be
            // judged by its own mode and not by its target's.
            REQUIRE(::lstat(folder.c_str(), &status) == 0);
            // The mask drops the file type bits: a folder's mode 040700 becomes 0700, access for
            // the owner alone.
            REQUIRE((status.st_mode & 0777) == 0700);
            REQUIRE(std::getenv("FIREBIRD_LOCK") == folder + "/lock");
            REQUIRE(fs::is_directory(folder + "/lock"));
            const fs::path root = std::getenv("FIREBIRD");
            REQUIRE(root.parent_path() == folder);
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            REQUIRE(root.filename().string().rfind("engine-", 0) == 0);
            const std::string configuration = readFile(root / "firebird.conf");
            // The line breaks on both sides make this match a whole line; a commented-out setting
            // or a longer value would not pass.
            REQUIRE(configuration.find("\nServerMode = SuperClassic\n") != std::string::npos);
            // The character sets' module is a copy; the rest stands as links.
            REQUIRE(fs::is_regular_file(fs::symlink_status(root / "intl" / "libfbintl.so")));
            REQUIRE(fs::is_symlink(root / "firebird.msg"));
            REQUIRE(fs::is_symlink(root / "plugins"));
            // A second process finds it made and makes no other.
            ::unsetenv("FIREBIRD");
            ::unsetenv("FIREBIRD_LOCK");
            // The variables had to be cleared again first: values left by the first call would
            // count as settings given by the user, and the folder would not be looked at.
            vek::prepareEmbeddedEngineIn(folder);
            REQUIRE(std::getenv("FIREBIRD") == root.string());
            // Counts by the prefix "engine", which is wider than the root's "engine-", so a
            // leftover with a similar name is counted too. The lock folder does not match.
            int roots = 0;
            for (const auto& entry : fs::directory_iterator(folder))
                roots += entry.path().filename().string().rfind("engine", 0) == 0;
            REQUIRE(roots == 1);
        }),
        ::testing::ExitedWithCode(0), "");
}

// One way to spoil the folder's place. The name also becomes the folder's name, and why is put
// into a regular expression, so it should hold no special characters.
struct RefusedCase
{
    const char* name;
    const char* why;
    void (*make)(const std::string& folder);
};

const RefusedCase kRefused[] = {
    {"WritableByOthers", "can be written by other accounts",
     [](const std::string& folder) {
         // The mode is set in a second step because the umask cuts what creation gives: with 022,
         // a requested 0777 would end as 0755 and nobody else could write.
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0777);
     }},
    {"ALinkToAFolder", "is not a folder",
     [](const std::string& folder) {
         fs::create_directory(folder + "-target");
         fs::create_directory_symlink(folder + "-target", folder);
     }},
    {"AFile", "is not a folder", [](const std::string& folder) { std::ofstream(folder) << "x"; }},
};

class EmbeddedEngineRefuses : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(EmbeddedEngineRefuses, AFolderThatIsNotTheUsersOwnAndSaysWhy)
{
    const std::string folder = folderFor(GetParam().name);
    // Runs in the parent, before the child starts; the child meets the result on disk.
    GetParam().make(folder);
    // EXPECT_EXIT takes this as a regular expression and searches stderr for it, hence the escaped
    // parenthesis. The message must name the folder twice: once as what cannot be prepared, once
    // with the reason. The text after the reason is left open.
    const std::string expected =
        std::string("Cannot prepare the embedded database engine's folder ") + folder + " \\(" +
        folder + " " + GetParam().why;
    EXPECT_EXIT(exitWith([&] {
                    clearEngineVariables();
                    vek::prepareEmbeddedEngineIn(folder);
                }),
                ::testing::ExitedWithCode(1), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EmbeddedEngineRefuses, ::testing::ValuesIn(kRefused),
                         vek::test::byName);

// A lock folder the user names, without a root: one of the user's own holds the root too, and
// the engine folder (which another account may share) is never touched; one that others can
// write keeps the root in the user's own engine folder and stays empty.
struct LockFolderCase
{
    const char* name;
    const char* folder;
    const char* lock;
    // owner_all is 0700 and all is 0777; the write bits for others are what separates the two
    // rows.
    fs::perms lockPermissions;
    bool rootInLock;
};

const LockFolderCase kLockFolders[] = {
    {"OwnHoldsTheRootToo", "engine-beside-lock", "own-lock", fs::perms::owner_all, true},
    {"SharedLeavesTheRootInTheEngineFolder", "engine-shared-lock", "shared-lock", fs::perms::all,
     false},
};

class EmbeddedEngineLockFolder : public ::testing::TestWithParam<LockFolderCase>
{
};

TEST_P(EmbeddedEngineLockFolder, PlacesTheRoot)
{
    const LockFolderCase& row = GetParam();
    const std::string folder = folderFor(row.folder);
    const std::string lock = folderFor(row.lock);
    fs::create_directory(lock);
    // Replaces the mode given at creation, so the umask has no say in whether the folder is
    // shared.
    fs::permissions(lock, row.lockPermissions);
    EXPECT_EXIT(exitWith([&] {
                    clearEngineVariables();
                    ::setenv("FIREBIRD_LOCK", lock.c_str(), 1);
                    vek::prepareEmbeddedEngineIn(folder);
                    const char* root = std::getenv("FIREBIRD");
                    REQUIRE(root != nullptr);
                    if (row.rootInLock) {
                        REQUIRE(fs::path(root).parent_path() == fs::path(lock));
                        REQUIRE(fs::exists(fs::path(root) / "firebird.conf"));
                        REQUIRE(std::getenv("FIREBIRD_LOCK") == lock);
                        // Not even an empty engine folder may be left behind when the lock folder
                        // holds the root.
                        REQUIRE(!fs::exists(folder));
                    } else {
                        REQUIRE(fs::path(root).parent_path() == fs::path(folder));
                        REQUIRE(fs::is_empty(lock));
                    }
                }),
                ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, EmbeddedEngineLockFolder, ::testing::ValuesIn(kLockFolders),
                         vek::test::byName);

TEST(EmbeddedEngine, LeavesTheUsersOwnSettingsAlone)
{
    const std::string folder = folderFor("engine-given");
    EXPECT_EXIT(exitWith([&] {
                    ::setenv("FIREBIRD", "/opt/their-firebird", 1);
                    ::setenv("FIREBIRD_LOCK", "/var/tmp/their-lock", 1);
                    // With both variables given there is nothing to prepare: their values must
                    // come out unchanged, and the folder passed in must not be created.
                    vek::prepareEmbeddedEngineIn(folder);
                    REQUIRE(std::getenv("FIREBIRD") == std::string("/opt/their-firebird"));
                    REQUIRE(std::getenv("FIREBIRD_LOCK") == std::string("/var/tmp/their-lock"));
                    REQUIRE(!fs::exists(folder));
                }),
                ::testing::ExitedWithCode(0), "");
}

} // namespace
