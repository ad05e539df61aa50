// Each installed program's --help and manual page, as a user reads them.
#include "support/ProgramRun.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

using vek::test::runCommand;
using vek::test::shellQuoted;

struct Program
{
    const char* name;
    const char* path; ///< the built program
    const char* page; ///< its manual page source
};

const Program kPrograms[] = {
    {"VekHost", VEK_HOST_PROGRAM, VEK_MAN_DIR "/vek-host.1"},
    {"VekDemoDb", VEK_DEMO_DB_PROGRAM, VEK_MAN_DIR "/vek-demo-db.1"},
    {"VekPacket", VEK_PACKET_PROGRAM, VEK_MAN_DIR "/vek-packet.1"},
    {"VekWebserver", VEK_WEBSERVER_HELP_PROGRAM, VEK_MAN_DIR "/vek-webserver.1"},
};

using vek::test::byName;

// The long options a text names (--port, --max-header-count).
std::set<std::string> longOptions(const std::string& text)
{
    static const std::regex option("--[a-z][a-z0-9]*(-[a-z0-9]+)*");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// The page as plain text, each paragraph on one line (no hyphenation, no line breaks inside a
// paragraph), so that every option reads whole.
std::string pageText(const std::string& page)
{
    return runCommand("groff -man -Tascii -P-cbou -rHY=0 -rLL=4000n " + shellQuoted(page) +
                      " 2>/dev/null")
        .out;
}

class InstalledProgram : public ::testing::TestWithParam<Program>
{
};

TEST_P(InstalledProgram, HelpIsUsageOnStandardOutputAndExitsZero)
{
    const Program& program = GetParam();
    // Standard error is dropped: --help goes to standard output, which a pager reads.
    const auto run = runCommand(shellQuoted(program.path) + " --help 2>/dev/null </dev/null");
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.out.empty());
    const std::string first = run.out.substr(0, run.out.find('\n'));
    EXPECT_TRUE(first.rfind("usage: ", 0) == 0 || first.rfind("Usage: ", 0) == 0) << first;
    EXPECT_FALSE(longOptions(run.out).empty()) << run.out;
}

TEST_P(InstalledProgram, ManualPageRendersWithoutWarnings)
{
    const Program& program = GetParam();
    const auto groff = runCommand("groff -man -ww -z " + shellQuoted(program.page) + " 2>&1");
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.out, "");
    ASSERT_EQ(runCommand("command -v man >/dev/null").status, 0)
        << "man is not installed, though scripts/install-deps.sh installs man-db";
    // man -l as a user runs it, its own warnings on standard error.
    const auto man =
        runCommand("MANWIDTH=80 man -l " + shellQuoted(program.page) + " 2>&1 >/dev/null");
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.out, "");
}

TEST_P(InstalledProgram, ManualPageNamesEveryOptionOfHelp)
{
    const Program& program = GetParam();
    const auto help = runCommand(shellQuoted(program.path) + " --help 2>/dev/null </dev/null");
    const std::set<std::string> options = longOptions(help.out);
    ASSERT_FALSE(options.empty());
    const std::set<std::string> named = longOptions(pageText(program.page));
    for (const std::string& option : options)
        EXPECT_TRUE(named.count(option)) << program.page << " does not name " << option;
}

INSTANTIATE_TEST_SUITE_P(Installed, InstalledProgram, ::testing::ValuesIn(kPrograms), byName);

} // namespace
