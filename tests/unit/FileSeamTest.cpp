// The operating system's side of the file helpers, the executable's path, library loading and
// the local clock, on real files: the same cases run on Linux and under wine.
#include "platform/core/base/AppendFile.h"
#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/WholeFile.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/FileLock.h"
#include "platform/core/base/SharedLibrary.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/text/LocalTime.h"
#include "screens/DeliveryJournal.h"

#include "support/ExpectThrowKind.h"
#include "support/RowName.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vek::test::TemporaryFolder;

using vek::test::byName;

TEST(FileSeam, ReplaceCreatesThenReplacesWhole)
{
    TemporaryFolder folder;
    const std::string path = folder.file("state.bin");
    // The explicit length 11 (5 + 1 + 5) carries the zero byte into the string; without it the
    // content would end at "first". An empty result means there was nothing to note about the
    // write.
    EXPECT_TRUE(vek::replaceFile(path, std::string("first\0bytes", 11)).empty());
    EXPECT_EQ(vek::readWholeFile(path), std::string("first\0bytes", 11));
    // A shorter content leaves nothing of the longer one behind.
    vek::replaceFile(path, "2nd");
    EXPECT_EQ(vek::readWholeFile(path), "2nd");
    // Empty content still leaves a file: the read below gives an empty string, not the nullopt of
    // a missing file.
    vek::replaceFile(path, "", vek::FlushToDisk::No);
    EXPECT_EQ(vek::readWholeFile(path), "");
}

TEST(FileSeam, FolderAtTheNameIsSetAsideAndTheWriteGoesOn)
{
    TemporaryFolder folder;
    const std::string path = folder.file("state.bin");
    fs::create_directory(path);
    const std::vector<std::string> notes = vek::replaceFile(path, "new");
    // The write succeeds and reports the obstacle as a note instead of throwing, so a caller that
    // drops the result never learns of the .bad folder.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("was a folder, not a regular file; set aside as " + path + ".bad"),
              std::string::npos)
        << notes[0];
    EXPECT_EQ(vek::readWholeFile(path), "new");
    EXPECT_TRUE(fs::is_directory(path + ".bad"));
}

TEST(FileSeam, ReadWholeFileRefusesAFolderAndTooLargeAFile)
{
    TemporaryFolder folder;
    // A missing file is an ordinary answer, nullopt, while a folder or an oversized file throws.
    EXPECT_EQ(vek::readWholeFile(folder.file("missing")), std::nullopt);
    const std::string sub = folder.file("sub");
    fs::create_directory(sub);
    EXPECT_THROW_KIND(vek::readWholeFile(sub), vek::EInOutError,
                      "Cannot read " + sub + ": it is a folder, not a regular file");
    const std::string big = folder.file("big");
    vek::replaceFile(big, std::string(100, 'x'));
    // The limit is inclusive: 100 bytes fail against 99 and pass against 100 below.
    EXPECT_THROW_KIND(vek::readWholeFile(big, 99), vek::EInOutError,
                      "Cannot read " + big + ": 100 bytes, more than the 99 it may have");
    EXPECT_EQ(vek::readWholeFile(big, 100)->size(), 100u);
}

TEST(FileSeam, SetAsideKeepsEarlierOnesAndRemoveForgetsMissing)
{
    TemporaryFolder folder;
    const std::string path = folder.file("log");
    vek::replaceFile(path, "one");
    // The return value is the name really used. The first call takes .old; the second finds it
    // occupied and moves on to .old.1, so "one" is not overwritten by "two".
    EXPECT_EQ(vek::setAsideFile(path, ".old"), path + ".old");
    vek::replaceFile(path, "two");
    EXPECT_EQ(vek::setAsideFile(path, ".old"), path + ".old.1");
    EXPECT_EQ(vek::readWholeFile(path + ".old"), "one");
    EXPECT_EQ(vek::readWholeFile(path + ".old.1"), "two");
    vek::removeFile(path + ".old");
    // The second removal finds nothing and must pass without throwing.
    vek::removeFile(path + ".old");
    EXPECT_FALSE(fs::exists(path + ".old"));
    vek::renameFile(path + ".old.1", path);
    EXPECT_EQ(vek::readWholeFile(path), "two");
}

TEST(FileSeam, MakeFoldersMakesTheMissingOnesAndRefusesAFile)
{
    TemporaryFolder folder;
    const std::string nested = (folder.path() / "a" / "b" / "c").string();
    vek::makeFolders(nested);
    // Repeating the call on folders that already exist must succeed; just a regular file at the
    // name is refused, as checked below.
    vek::makeFolders(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    const std::string file = folder.file("file");
    vek::replaceFile(file, "x");
    EXPECT_THROW(vek::makeFolders(file), vek::EInOutError);
}

struct KindCase
{
    std::string name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // receives a path in a fresh folder where nothing exists yet, so Missing has nothing to do.
    void (*make)(const std::string& path);
    vek::PathKind expected;
};

const KindCase kKindCases[] = {
    {"Missing", [](const std::string&) {}, vek::PathKind::Missing},
    {"RegularFile", [](const std::string& path) { vek::replaceFile(path, "x"); },
     vek::PathKind::RegularFile},
    {"Folder", [](const std::string& path) { fs::create_directory(path); }, vek::PathKind::Folder},
};

class PathKindOf : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(PathKindOf, NamesWhatIsThere)
{
    TemporaryFolder folder;
    const std::string path = folder.file("thing");
    GetParam().make(path);
    EXPECT_EQ(vek::pathKind(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(FileSeam, PathKindOf, ::testing::ValuesIn(kKindCases), byName);

TEST(FileSeam, AppendsFromManyThreadsLandWhole)
{
    TemporaryFolder folder;
    const std::string path = folder.file("journal");
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            // Each thread opens its own AppendFile on the one path, so the records are kept whole
            // between separate handles and not by sharing one object.
            vek::AppendFile file(path);
            // A failed ASSERT here returns from this lambda only; the other writers go on, and the
            // size check after the join fails as well.
            ASSERT_TRUE(file.isOpen());
            // A record is 1 + 300 + 2 = 303 bytes, with the newline counted as one byte. That
            // holds on Windows only while the append writes bytes untranslated.
            const std::string record = "<" + std::string(300, static_cast<char>('a' + t)) + ">\n";
            for (int i = 0; i < kRecords; ++i)
                EXPECT_TRUE(file.append(record));
        });
    for (std::thread& writer : writers)
        writer.join();
    const std::string content = vek::readWholeFile(path).value();
    // 4 * 200 * 303 = 242400 bytes. This has to stop the test on a mismatch, because the loop
    // below steps by 303 and relies on the size being a multiple of it.
    ASSERT_EQ(content.size(), static_cast<std::size_t>(kThreads * kRecords * 303));
    // Each record is whole: one letter from its opening to its closing mark.
    for (std::size_t at = 0; at < content.size(); at += 303) {
        ASSERT_EQ(content[at], '<');
        // The first letter sets what the other 299 must be, so bytes of another thread inside the
        // record show up, whatever order the threads wrote in.
        ASSERT_EQ(content.substr(at + 1, 300), std::string(300, content[at + 1])) << at;
        ASSERT_EQ(content.substr(at + 301, 2), ">\n");
    }
}

TEST(FileSeam, AppendFileTellsWhoMadeItAndRefusesAFolder)
{
    TemporaryFolder folder;
    const std::string path = folder.file("log");
    vek::AppendFile first(path);
    vek::AppendFile second(path);
    // The order of the two constructions matters: the first one makes the file, and the second
    // finds it there and still opens.
    EXPECT_TRUE(first.created());
    EXPECT_FALSE(second.created());
    EXPECT_TRUE(second.isOpen());
    const std::string sub = folder.file("sub");
    fs::create_directory(sub);
    vek::AppendFile onFolder(sub);
    EXPECT_FALSE(onFolder.isOpen());
    // Appending to a file that did not open reports false and does not throw, so callers have to
    // look at the result.
    EXPECT_FALSE(onFolder.append("x"));
}

// The delivery list's journal on the system's files: the whole list written, each change
// appended after it and flushed, and a crash's cut at the end of the last change leaves the
// list as of the change before.
TEST(FileSeam, JournalAppendsChangesAndReadsBackAfterACut)
{
    TemporaryFolder folder;
    // Builds an empty list with the same two fields each time; the decoded rows are loaded into
    // lists of this layout, and field(0) and field(1) below depend on the order.
    const auto makeList = [] {
        auto list = std::make_unique<vek::TClientDataSet>("CS_Dados");
        list->addIntegerField("Pedido");
        list->addStringField("Tipo", 2);
        list->createDataSet();
        return list;
    };
    // Walks the list with its own cursor and leaves it at the end, so a caller that needs a
    // current row must position the list again.
    const auto contents = [](vek::TClientDataSet& list) {
        std::vector<std::string> rows;
        for (list.first(); !list.eof(); list.next())
            rows.push_back(list.field(0).asString() + " " + list.field(1).asString());
        return rows;
    };
    auto list = makeList();
    // Declared before the journal whose callback refers to it, so it is destroyed after the
    // journal.
    std::vector<std::string> failures;
    vek::DeliveryJournal journal(
        [&](const vek::Exception& failure) { failures.push_back(failure.what()); });
    journal.open({folder.path().string()}, *list);
    // The journal is opened on the still empty list and attached before the first append, so the
    // changes below all reach the file.
    journal.attach(*list);
    for (const int pedido : {1001, 1002, 1003}) {
        list->append();
        list->field(0).setAsInteger(pedido);
        list->field(1).setAsString("DN");
        list->post();
    }
    // Row 1001 is edited to CH and then deleted, which puts an edit and a deletion in the journal
    // besides the appends. The rows 1002 and 1003 remain.
    list->first();
    list->edit();
    list->field(1).setAsString("CH");
    list->post();
    list->first();
    list->deleteRecord();
    // Taken between the deletion and the last append, so it holds "1002 DN" and "1003 DN": the
    // state that the cut journal must give back.
    const std::vector<std::string> beforeTheLast = contents(*list);
    list->append();
    list->field(0).setAsInteger(1004);
    list->field(1).setAsString("PR");
    list->post();
    EXPECT_TRUE(failures.empty());

    // Read while the journal is still open, so the changes must already be in the file by now;
    // close() below removes it.
    const std::string bytes = *vek::readWholeFile(journal.path());
    auto read = makeList();
    vek::DeliveryJournal::load(*read, vek::DeliveryJournal::decode(bytes, *read));
    EXPECT_EQ(contents(*read), (std::vector<std::string>{"1002 DN", "1003 DN", "1004 PR"}));
    // Dropping the last 3 bytes damages the record that added 1004. The decoder must leave out
    // that incomplete change and keep those before it, without failing.
    auto cut = makeList();
    vek::DeliveryJournal::load(
        *cut,
        vek::DeliveryJournal::decode(std::string_view(bytes).substr(0, bytes.size() - 3), *cut));
    EXPECT_EQ(contents(*cut), beforeTheLast);
    journal.close();
    EXPECT_FALSE(fs::exists(folder.file("VEKEntregas.dat")));
}

TEST(FileSeam, LockHasOneHolderAtATimeAndRemovingFreesIt)
{
    TemporaryFolder folder;
    const std::string path = folder.file("lock");
    std::optional<vek::FileLock> first = vek::FileLock::tryAcquire(path);
    ASSERT_TRUE(first);
    // The lock is refused even to the process that holds it, and the refusal is an empty optional,
    // not an exception.
    EXPECT_FALSE(vek::FileLock::tryAcquire(path));
    // The content of a locked lock file stays readable.
    EXPECT_EQ(vek::readWholeFile(path), "");
    first->releaseAndRemove();
    EXPECT_FALSE(fs::exists(path));
    std::optional<vek::FileLock> second = vek::FileLock::tryAcquire(path);
    ASSERT_TRUE(second);
    // The lock goes over to the new object. Destroying the emptied one must not release it, so the
    // last attempt still finds the file held.
    vek::FileLock moved = std::move(*second);
    second.reset();
    EXPECT_FALSE(vek::FileLock::tryAcquire(path));
}

TEST(FileSeam, LockRefusesAFolder)
{
    TemporaryFolder folder;
    const std::string sub = folder.file("sub");
    fs::create_directory(sub);
    // The reason is the system's own ("Is a directory" on Linux, the kind on Windows).
    EXPECT_THROW_KIND(vek::FileLock::tryAcquire(sub), vek::EInOutError, ::testing::HasSubstr(sub));
    // Unlike replaceFile, which sets a folder aside, the lock leaves it where it was.
    EXPECT_TRUE(fs::is_directory(sub));
}

TEST(FileSeam, ExecutablePathIsThisProgram)
{
    const std::string path = vek::executablePath();
    const std::string folder = vek::executableFolder();
    // An empty folder would count as a prefix of whatever path came back, making the next check
    // meaningless.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    // stem() drops the .exe suffix, so one name fits both systems. Renaming the test program means
    // changing this text.
    EXPECT_EQ(fs::path(path).stem().string(), "vek_unit_tests");
    EXPECT_EQ(vek::pathKind(path), vek::PathKind::RegularFile);
}

TEST(FileSeam, MissingLibraryAndRoutineAreReportedNotThrown)
{
    vek::SharedLibrary missing = vek::SharedLibrary::load("vek-no-such-library-here");
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_FALSE(missing.error().empty());
    // Asking a library that failed to load for a routine gives null, so lookups need no isLoaded()
    // check first.
    EXPECT_EQ(missing.routine("anything"), nullptr);
    vek::SharedLibrary self = vek::SharedLibrary::executable();
    ASSERT_TRUE(self.isLoaded());
    EXPECT_EQ(self.routine("vekNoSuchRoutine"), nullptr);
    // The library itself loaded, so this text comes from the failed lookup: error() covers both
    // kinds of failure.
    EXPECT_FALSE(self.error().empty());
}

struct ClockCase
{
    std::string name;
    std::time_t seconds;
};

// The names are dates in UTC; the local date may be a day off. The last value stays below
// 2147483647, the limit of a signed 32-bit time.
const ClockCase kClockCases[] = {
    {"StartOf2000", 946684800},
    {"LeapDay2024", 1709164800},
    {"EndOf2037", 2145916799},
};

class LocalTimeOf : public ::testing::TestWithParam<ClockCase>
{
};

// The broken-down local time goes back to the same instant through the C library's own mktime.
TEST_P(LocalTimeOf, RoundTripsThroughMktime)
{
    std::tm local = vek::localTime(GetParam().seconds);
    // tm_year counts from 1900. The start of 2000 in UTC is still 1999 in zones west of it, hence
    // 99 and not 100.
    EXPECT_GE(local.tm_year, 99);
    // mktime reads the daylight saving flag too, so a wrong flag from localTime could shift the
    // result by an hour. It may also rewrite its argument, which is why local is not const.
    EXPECT_EQ(std::mktime(&local), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(FileSeam, LocalTimeOf, ::testing::ValuesIn(kClockCases), byName);

} // namespace
