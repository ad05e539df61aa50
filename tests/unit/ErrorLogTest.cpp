/*
 * Runs the error log against real files in temporary folders and compares the bytes it leaves
 * there. A log is built from a folder, a clock and regional settings, in one test also a fallback
 * folder, and each write adds one record: an equals line opens the file, a hyphen line separates
 * later records. Further tests cover targets that cannot be written, a clock that throws and
 * several processes appending at once. The last ones check the text of the error box, the path of
 * the running program and the system clock.
 */
#include "screens/ErrorLog.h"

#include "platform/core/base/ExecutablePath.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/core/text/SystemClock.h"
#include "support/RowName.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using vek::test::TemporaryFolder;

// Binary mode keeps CR LF as stored, which the comparisons depend on. A file that cannot be opened
// reads as an empty string, so a missing log shows up as a mismatch and not as an exception.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits at CR LF only; a lone LF stays inside its line. The piece after the last CR LF is kept
// even when empty, so "a\r\nb\r\n" gives "a", "b" and "". This is why the expected line counts
// below end in "+ 1u".
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

using vek::test::byName;

// The value is captured by copy, so the clock stays valid after the caller's variable is gone.
vek::ErrorLog::Clock fixedClock(vek::TDateTime value)
{
    return [value] { return value; };
}

// Date and time add up because the time is a fraction of a day; a date alone is midnight.
const vek::TDateTime kAfternoon = vek::encodeDate(2026, 12, 22) + vek::encodeTime(14, 5, 9, 0);
// The parentheses matter: with braces the string would hold two characters, the one with code 62
// and '='. These constants must also stay above kRecordCases, whose initialisation reads them.
const std::string kEquals(62, '=');
const std::string kHyphens(62, '-');
// Single-byte accented text: \xF3 is one character. The log must write such bytes unchanged.
const std::string kModule = "Relat\xF3rio de Entregas";

struct RecordCase
{
    std::string name;
    vek::TDateTime when;
    vek::RegionalSettings settings;
    std::string description;
    std::string errorType;
    std::string focusedObject;
    std::string expected; ///< the whole file after one failure
};

// Each label is filled with dots to 21 characters before its colon. A message is written as it
// comes, so the mixed "\n" and "\r\n" of the SQL error both survive. At midnight the time is left
// out, and the English settings turn 14:05:09 into 2:05:09 PM. Literals such as "M\xF3" "dulo" are
// split because 'd' is a hexadecimal digit and would otherwise be read as part of the escape.
const RecordCase kRecordCases[] = {
    {"ConversionFailure", kAfternoon, vek::RegionalSettings::portugueseBrazil(),
     "'12a' is not a valid integer value", "EConvertError", "EPedido",
     kEquals + "\r\n"
               "\r\n"
               "DATA/HORA............: 22/12/2026 14:05:09\r\n"
               "Tipo de Erro.........: EConvertError\r\n"
               "Descri\xE7\xE3o............: '12a' is not a valid integer value\r\n"
               "Objeto com foco......: EPedido\r\n"
               "M\xF3"
               "dulo...............: Relat\xF3rio de Entregas\r\n"
               "\r\n"},
    {"EmptyFocusedObject", kAfternoon, vek::RegionalSettings::portugueseBrazil(), "falhou",
     "EDatabaseError", "",
     kEquals + "\r\n"
               "\r\n"
               "DATA/HORA............: 22/12/2026 14:05:09\r\n"
               "Tipo de Erro.........: EDatabaseError\r\n"
               "Descri\xE7\xE3o............: falhou\r\n"
               "Objeto com foco......: \r\n"
               "M\xF3"
               "dulo...............: Relat\xF3rio de Entregas\r\n"
               "\r\n"},
    {"EmptyMessage", kAfternoon, vek::RegionalSettings::portugueseBrazil(), "", "Exception",
     "BtExcluir",
     kEquals + "\r\n"
               "\r\n"
               "DATA/HORA............: 22/12/2026 14:05:09\r\n"
               "Tipo de Erro.........: Exception\r\n"
               "Descri\xE7\xE3o............: \r\n"
               "Objeto com foco......: BtExcluir\r\n"
               "M\xF3"
               "dulo...............: Relat\xF3rio de Entregas\r\n"
               "\r\n"},
    {"MessageOfSeveralLines", kAfternoon, vek::RegionalSettings::portugueseBrazil(),
     "Dynamic SQL Error\nSQL error code = -204\r\nTable unknown", "EIBError", "EPedido",
     kEquals + "\r\n"
               "\r\n"
               "DATA/HORA............: 22/12/2026 14:05:09\r\n"
               "Tipo de Erro.........: EIBError\r\n"
               "Descri\xE7\xE3o............: Dynamic SQL Error\nSQL error code = -204\r\n"
               "Table unknown\r\n"
               "Objeto com foco......: EPedido\r\n"
               "M\xF3"
               "dulo...............: Relat\xF3rio de Entregas\r\n"
               "\r\n"},
    {"MidnightLeavesTheTimeOut", vek::encodeDate(2026, 1, 5),
     vek::RegionalSettings::portugueseBrazil(), "x", "EHttpError", "EPedido",
     kEquals + "\r\n"
               "\r\n"
               "DATA/HORA............: 05/01/2026\r\n"
               "Tipo de Erro.........: EHttpError\r\n"
               "Descri\xE7\xE3o............: x\r\n"
               "Objeto com foco......: EPedido\r\n"
               "M\xF3"
               "dulo...............: Relat\xF3rio de Entregas\r\n"
               "\r\n"},
    {"EnglishSettings", kAfternoon, vek::RegionalSettings::englishUnitedStates(), "x",
     "EZlibError", "EPedido",
     kEquals + "\r\n"
               "\r\n"
               "DATA/HORA............: 12/22/2026 2:05:09 PM\r\n"
               "Tipo de Erro.........: EZlibError\r\n"
               "Descri\xE7\xE3o............: x\r\n"
               "Objeto com foco......: EPedido\r\n"
               "M\xF3"
               "dulo...............: Relat\xF3rio de Entregas\r\n"
               "\r\n"},
};

class ErrorLogRecord : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(ErrorLogRecord, FirstFailureCreatesTheFileWithItsHeader)
{
    const RecordCase& row = GetParam();
    TemporaryFolder folder{"vek-errorlog"};
    // The folder is passed without a trailing "/", so the log has to put one before the file name
    // itself.
    const vek::ErrorLog log(folder.path().string(), fixedClock(row.when), row.settings);
    log.write(row.description, row.errorType, row.focusedObject, kModule);
    EXPECT_EQ(readFile(folder.path() / "VEKError.log"), row.expected);
}

INSTANTIATE_TEST_SUITE_P(ErrorLog, ErrorLogRecord, ::testing::ValuesIn(kRecordCases),
                         byName);

TEST(ErrorLog, FirstAndSecondFailureGiveEightAndNineLines)
{
    TemporaryFolder folder{"vek-errorlog"};
    const fs::path file = folder.path() / "VEKError.log";
    // The log's clock captures this variable by reference, so changing it between writes gives the
    // second record its own time.
    vek::TDateTime when = kAfternoon;
    // A trailing "/" on the folder is taken as it is.
    const vek::ErrorLog log(folder.path().string() + "/", [&] { return when; },
                            vek::RegionalSettings::portugueseBrazil());

    log.write("'12a' is not a valid integer value", "EConvertError", "EPedido", kModule);
    const std::string first = readFile(file);
    // The equals line, a blank line, five fields and a closing blank line make eight.
    EXPECT_EQ(splitLines(first).size(), 8u + 1u); // eight lines, each ended by CR LF

    when = vek::encodeDate(2026, 12, 23) + vek::encodeTime(8, 0, 1, 0);
    log.write("CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio",
              "EDatabaseError", "BtExcluir", kModule);
    const std::string both = readFile(file);
    // Earlier records must stay byte for byte. The check is fatal because the substr that follows
    // throws if the file has become shorter than the first record.
    ASSERT_EQ(both.substr(0, first.size()), first);
    // A later record has nine lines: a blank one comes before the hyphens, where the first record
    // begins directly with its equals line.
    EXPECT_EQ(both.substr(first.size()),
              "\r\n" + kHyphens + "\r\n"
              "\r\n"
              "DATA/HORA............: 23/12/2026 08:00:01\r\n"
              "Tipo de Erro.........: EDatabaseError\r\n"
              "Descri\xE7\xE3o............: CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta "
              "opera\xE7\xE3o em um arquivo vazio\r\n"
              "Objeto com foco......: BtExcluir\r\n"
              "M\xF3"
              "dulo...............: Relat\xF3rio de Entregas\r\n"
              "\r\n");
    EXPECT_EQ(splitLines(both).size(), 8u + 9u + 1u);
}

TEST(ErrorLog, AFolderInPlaceOfTheFileIsLeftAlone)
{
    TemporaryFolder folder{"vek-errorlog"};
    fs::create_directory(folder.path() / "VEKError.log");
    // No fallback folder is given, so the record has nowhere else to go and is dropped without an
    // exception.
    const vek::ErrorLog log(folder.path().string(), fixedClock(kAfternoon),
                            vek::RegionalSettings::portugueseBrazil());
    EXPECT_NO_THROW(log.write("x", "Exception", "EPedido", kModule));
    EXPECT_TRUE(fs::is_directory(folder.path() / "VEKError.log"));
    EXPECT_TRUE(fs::is_empty(folder.path() / "VEKError.log"));
    // The folder is still the only entry, so the failed write has left no other file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

struct ForeignLogCase
{
    std::string name;
    // Receives the full path of the log and creates something there before the log is first
    // written.
    std::function<void(const fs::path& log)> make;
};

// A pipe opened for writing normally blocks until a reader appears, and none does here, so it
// tests the waiting. The ASSERT_EQ in its lambda ends only the lambda, not the test that calls it.
const ForeignLogCase kForeignLogs[] = {
    {"NamedPipe", [](const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
    {"Folder", [](const fs::path& log) { fs::create_directory(log); }},
    {"Symlink",
     [](const fs::path& log) {
         std::ofstream(log.parent_path() / "other", std::ios::binary) << "someone else's";
         fs::create_symlink(log.parent_path() / "other", log);
     }},
};

class ErrorLogForeign : public ::testing::TestWithParam<ForeignLogCase>
{
};

// Something other than a regular file under the log's name is neither waited on (the alarm ends
// a test that blocks) nor written through: the record goes to the fallback folder's log, which
// is made when missing.
TEST_P(ErrorLogForeign, RecordGoesToTheFallbackLog)
{
    TemporaryFolder folder{"vek-errorlog"};
    const fs::path primary = folder.path() / "bin";
    fs::create_directory(primary);
    GetParam().make(primary / "VEKError.log");
    // Neither "state" nor "vek" exists yet, so the log has to create both levels.
    const fs::path state = folder.path() / "state" / "vek";
    const vek::ErrorLog log(primary.string(), fixedClock(kAfternoon),
                            vek::RegionalSettings::portugueseBrazil(), state.string());
    EXPECT_EQ(log.fallbackPath(), (state / "VEKError.log").string());
    ::alarm(20);
    log.write("x", "Exception", "EPedido", kModule);
    ::alarm(0);
    // The expected text comes from ErrorLog's own recordText, so this checks where the record
    // lands; its layout is spelled out in kRecordCases. The true asks for the form with the equals
    // line, as the fallback file is new.
    EXPECT_EQ(readFile(state / "VEKError.log"),
              vek::ErrorLog::recordText(true, "22/12/2026 14:05:09", "x", "Exception", "EPedido",
                                        kModule));
    // symlink_status looks at the entry itself. fs::status would follow the symbolic link and
    // report the regular file behind it.
    EXPECT_NE(fs::symlink_status(primary / "VEKError.log").type(), fs::file_type::regular);
    if (fs::exists(folder.path() / "other")) {
        EXPECT_EQ(readFile(folder.path() / "other"), "someone else's");
    }
}

INSTANTIATE_TEST_SUITE_P(ErrorLog, ErrorLogForeign, ::testing::ValuesIn(kForeignLogs), byName);

TEST(ErrorLog, AMissingFolderIsNotCreated)
{
    TemporaryFolder folder{"vek-errorlog"};
    const fs::path missing = folder.path() / "missing";
    // Without a fallback folder a missing primary folder stays missing, whereas the test above
    // expects the fallback folder to be made.
    const vek::ErrorLog log(missing.string(), fixedClock(kAfternoon),
                            vek::RegionalSettings::portugueseBrazil());
    EXPECT_NO_THROW(log.write("x", "Exception", "EPedido", kModule));
    EXPECT_FALSE(fs::exists(missing));
}

TEST(ErrorLog, AnUnknownFolderWritesNothing)
{
    // An empty folder must not turn into a bare file name, which would put the log into the
    // current directory; path() stays empty as well.
    const vek::ErrorLog log("", fixedClock(kAfternoon), vek::RegionalSettings::portugueseBrazil());
    EXPECT_EQ(log.path(), "");
    EXPECT_NO_THROW(log.write("x", "Exception", "EPedido", kModule));
}

TEST(ErrorLog, AFailingClockWritesNothingAndDoesNotEscape)
{
    TemporaryFolder folder{"vek-errorlog"};
    // The return type has to be written out: a lambda that only throws is deduced as void and
    // would not fit the clock's type.
    const vek::ErrorLog log(
        folder.path().string(), []() -> vek::TDateTime { throw std::runtime_error("clock"); },
        vek::RegionalSettings::portugueseBrazil());
    EXPECT_NO_THROW(log.write("x", "Exception", "EPedido", kModule));
    // The failure must not leave an empty file behind either, since the next record would then not
    // be the first thing written to a new file.
    EXPECT_FALSE(fs::exists(folder.path() / "VEKError.log"));
}

// Four processes start together on one barrier and each appends 250 records. The file must hold
// 1,000 whole records, each of its five lines intact, under exactly one equals line at the top.
TEST(ErrorLog, ConcurrentProcessesNeverInterleaveRecords)
{
    constexpr int kWriters = 4;
    constexpr int kRecordsEach = 250;
    TemporaryFolder folder{"vek-errorlog"};
    // Built before the fork, so each child works with its own copy of the object and the processes
    // share nothing but the file. The fixed clock gives all records the same time line.
    const vek::ErrorLog log(folder.path().string(), fixedClock(kAfternoon),
                            vek::RegionalSettings::portugueseBrazil());

    // Nothing is ever written to this pipe. Reading from it ends only when the last write end is
    // closed, which releases the waiting children together.
    int barrier[2];
    ASSERT_EQ(::pipe(barrier), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child closes its inherited write end first; holding it, its own read would never see
        // the end of the pipe. It leaves through _exit, because returning would let it continue
        // the fork loop and then the parent's checks.
        if (child == 0) {
            ::close(barrier[1]);
            char byte;
            // Blocks until the parent closes its end, so that all writers start at once.
            while (::read(barrier[0], &byte, 1) > 0) {
            }
            for (int record = 0; record < kRecordsEach; ++record) {
                log.write("writer " + std::to_string(writer) + " record " +
                              std::to_string(record),
                          "EConvertError", "EPedido", kModule);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(barrier[0]);
    ::close(barrier[1]);
    for (const pid_t child : children) {
        int status = 0;
        // Each child is waited for before the file is read, so the checks see the finished log.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::vector<std::string> lines = splitLines(readFile(folder.path() / "VEKError.log"));
    // 8 + 9 * 999 + 1 = 9,000 pieces. The check is fatal because the loop below indexes lines
    // without testing the bounds again.
    ASSERT_EQ(lines.size(), 8u + 9u * (kWriters * kRecordsEach - 1) + 1u);
    EXPECT_EQ(lines.back(), "");
    // Position of the next line to check. The checks on the fixed lines are fatal, since after one
    // torn record the following ones would be compared out of step.
    std::size_t at = 0;
    std::set<std::string> descriptions;
    // The record number expected next from each writer. Records of different writers may alternate
    // freely, but each writer's own numbers must rise without a gap.
    std::vector<int> nextRecord(kWriters, 0);
    for (int index = 0; index < kWriters * kRecordsEach; ++index) {
        // Only the very first record may carry the equals line; a second one would mean that two
        // processes both took the file for new.
        if (index == 0) {
            ASSERT_EQ(lines[at++], kEquals);
        } else {
            ASSERT_EQ(lines[at++], "") << "record " << index;
            ASSERT_EQ(lines[at++], kHyphens) << "record " << index;
        }
        ASSERT_EQ(lines[at++], "");
        ASSERT_EQ(lines[at++], "DATA/HORA............: 22/12/2026 14:05:09");
        ASSERT_EQ(lines[at++], "Tipo de Erro.........: EConvertError");
        const std::string description = lines[at++];
        const std::string prefix = "Descri\xE7\xE3o............: writer ";
        ASSERT_EQ(description.substr(0, prefix.size()), prefix) << "record " << index;
        descriptions.insert(description);
        int writer = -1;
        int record = -1;
        std::istringstream(description.substr(prefix.size())) >> writer;
        // Must come before writer is used as an index into nextRecord.
        ASSERT_TRUE(writer >= 0 && writer < kWriters);
        // In "2 record 17" the %*d skips the 2 and %d reads 17. If the text does not match, record
        // stays -1 and the comparison fails.
        std::sscanf(description.c_str() + prefix.size(), "%*d record %d", &record);
        // Each writer's records arrive in the order it wrote them.
        EXPECT_EQ(record, nextRecord[static_cast<std::size_t>(writer)]++);
        ASSERT_EQ(lines[at++], "Objeto com foco......: EPedido");
        ASSERT_EQ(lines[at++], "M\xF3"
                               "dulo...............: Relat\xF3rio de Entregas");
        ASSERT_EQ(lines[at++], "");
    }
    // A set drops duplicates, so 1,000 entries prove that no record was written twice in place of
    // another.
    EXPECT_EQ(descriptions.size(), static_cast<std::size_t>(kWriters * kRecordsEach));
}

struct BoxCase
{
    std::string name;
    std::string message;
    std::string expected;
};

// The separator is two bare CR characters with no LF, and it stays in front of the advice even
// when the message is empty.
const BoxCase kBoxCases[] = {
    {"Message", "'12a' is not a valid integer value",
     "'12a' is not a valid integer value\r\rPara mais informa\xE7\xF5"
     "es fale com o Administrador do Sistema"},
    {"EmptyMessage", "",
     "\r\rPara mais informa\xE7\xF5"
     "es fale com o Administrador do Sistema"},
};

class ErrorBoxText : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(ErrorBoxText, MessageThenTwoCarriageReturnsThenAdvice)
{
    EXPECT_EQ(vek::errorBoxText(GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ErrorLog, ErrorBoxText, ::testing::ValuesIn(kBoxCases),
                         byName);

TEST(ExecutablePath, IsTheRunningProgramNotALibrary)
{
    const std::string path = vek::executablePath();
    // Tied to the name of the test program: renaming that build target means changing it here too.
    EXPECT_EQ(fs::path(path).filename(), "vek_unit_tests");
    EXPECT_TRUE(fs::exists(path));
    // The folder keeps its final "/", a form the log accepts, as the two-failure test shows.
    EXPECT_EQ(vek::executableFolder(), path.substr(0, path.rfind('/') + 1));
    EXPECT_EQ(vek::executableFolder().back(), '/');
}

TEST(SystemClock, GivesTheLocalDateAndTime)
{
    // Read before vek::now(), so the time between the two calls, and the fraction of a second
    // dropped here, count against the tolerance.
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    const vek::TDateTime expected = vek::encodeDate(local.tm_year + 1900, local.tm_mon + 1,
                                                    local.tm_mday) +
                                    vek::encodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
    // Within five seconds of the C library's own local time.
    EXPECT_NEAR(vek::now(), expected, 5.0 / 86400.0);
}

} // namespace
