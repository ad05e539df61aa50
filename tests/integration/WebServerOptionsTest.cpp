// The web server's options: the command line, the configuration file (the command line
// winning), --help, --hash-password, and the configurations it refuses to start with, run as
// the real program.

#include "platform/core/http/HttpClient.h"
#include "server/ServerOptions.h"

#include "support/DatabaseFile.h"
#include "support/RawClient.h"
#include "support/RowName.h"
#include "support/ServedDatabases.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Reads the whole file byte for byte. A file that can't be opened gives an empty string rather
// than an error, so a run whose output file was never made looks like a run that printed nothing.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before the function returns. A program started on the next line therefore sees all
// of it. An existing file is replaced, which the users file test relies on.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What one run of the program left behind: its exit status and everything it wrote to its two
// output streams, kept apart so a test can demand that one of them is empty.
struct ProgramRun
{
    // It also stays -1 when a signal ended the child, since only a normal exit carries a status.
    // No row of kRefused expects -1, so a crash or a hang fails the comparison.
    int status = -1; ///< the exit status; -1 when it had to be killed
    std::string out;
    std::string err;
};

/// Runs vek-webserver with arguments and input on standard input; ten seconds at most.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& input = {})
{
    // Counts the runs within this test process, so each run has its own three files:
    // options-run-1.in, .out and .err, then options-run-2 and so on. A test can run the program
    // twice without one run's output replacing the other's.
    static int counter = 0;
    const std::string stem = vek::test::tempDir() + "/options-run-" + std::to_string(++counter);
    // Input goes through a file, written before the fork, so the child finds all of it and then
    // the end of file. With no input the file is empty, and a program waiting for a line gets the
    // end at once instead of hanging.
    writeText(stem + ".in", input);
    const pid_t child = ::fork();
    if (child == 0) {
        // From here to execv only the child runs. The three streams are opened as files instead of
        // pipes, so the program can't block on a full pipe while the parent only polls for its
        // end.
        const int in = ::open((stem + ".in").c_str(), O_RDONLY);
        const int out = ::open((stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((stem + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // By convention the first argument is the program's own path, and execv below takes the
        // path to run from the same place.
        std::vector<std::string> argv = {vek::test::webServerProgram()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> raw;
        // The loop goes by reference because raw keeps pointers into the strings of argv. A copy
        // would leave them dangling, and so could any later change to argv.
        for (std::string& argument : argv)
            raw.push_back(argument.data());
        // execv finds the end of the arguments by this null pointer. If execv returns at all it
        // has failed, and the child leaves with 127 through _exit, without running the test
        // program's exit handlers a second time.
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    bool ended = false;
    // Polls a thousand times with 10 ms between, which makes the ten seconds. With WNOHANG,
    // waitpid gives 0 while the child still runs and its process id once it has ended, so the loop
    // stops soon after the end.
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            ::usleep(10000);
    }
    // A child past its time is killed and then waited for without WNOHANG, so no zombie remains
    // and nothing writes to the output files while they are read below.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.out = readText(stem + ".out");
    run.err = readText(stem + ".err");
    return run;
}

// The folder is made on the first call and the same path is returned from then on. Tests here
// share it, so each one that writes a file of its own picks a distinct name, such as config-merge
// or users-changing.
const std::string& folder()
{
    static const std::string made = vek::test::makePrivateFolder(vek::test::tempDir(), "options");
    return made;
}

// Files the cases name, made once: "@NAME" in a case's argument stands for folder()/NAME.
void makeFiles()
{
    // The flag lives as long as the process. Each case of the refused table calls this function,
    // and only the first call writes the files.
    static bool made = false;
    if (made)
        return;
    made = true;
    // One valid hash serves all the users files, so a file that is refused is refused for its
    // layout, not for a bad hash. The exception is users-plain, where clear text stands in the
    // hash's place.
    const std::string hash = vek::test::fastPasswordHash("certo");
    // The good file mixes what a users file may hold: a comment, an empty line, and lines ending
    // in LF and in CRLF. The symbolic link below points to this file, so the link itself is the
    // only thing there to refuse.
    writeText(folder() + "/users-good", "# admins\nana:" + hash + "\n\nbeto:" + hash + "\r\n");
    writeText(folder() + "/users-no-colon", "ana\n");
    writeText(folder() + "/users-plain", "ana:texto-claro-42\n");
    // The name comes back on the second line, and that is the line the UsersTwice case expects to
    // see reported.
    writeText(folder() + "/users-twice", "ana:" + hash + "\nana:" + hash + "\n");
    writeText(folder() + "/users-empty-name", ":" + hash + "\n");
    ::mkfifo((folder() + "/fifo").c_str(), 0600);
    ::mkdir((folder() + "/folder").c_str(), 0700);
    ::symlink((folder() + "/users-good").c_str(), (folder() + "/users-link").c_str());
    writeText(folder() + "/config-unknown-key", "[server]\nprot = 1\n");
    writeText(folder() + "/config-unknown-section", "[sever]\nport = 1\n");
    writeText(folder() + "/config-outside", "port = 1\n");
    writeText(folder() + "/config-bad-value", "[server]\nstatement-timeout = soon\n");
    writeText(folder() + "/config-database-key", "[server]\ndatabase = a=b:/c\n");
    writeText(folder() + "/config-embedded", "[server]\nport = 0\n[databases]\na = /x.fdb\n");
    // 2 << 20 is 2,097,152 bytes, all on one line of semicolons. A semicolon starts a comment in
    // this format, so the size is the only reason left to refuse the file.
    std::string huge(2 << 20, ';');
    writeText(folder() + "/config-huge", huge);
}

// Turns "@users-good" into the full path in folder() and passes other arguments on unchanged.
// Searching backwards from position 0 can only match at the very start, so an @ further inside an
// argument is left alone. It runs inside the test, which lets the static table name files before
// the folder exists.
std::vector<std::string> expand(const std::vector<std::string>& arguments)
{
    std::vector<std::string> result;
    for (const std::string& argument : arguments)
        result.push_back(argument.rfind('@', 0) == 0 ? folder() + "/" + argument.substr(1)
                                                     : argument);
    return result;
}

// One command line the program must refuse, with the exit status and the words that tell the user
// why.
struct RefusedCase
{
    const char* name;
    std::vector<std::string> arguments;
    // In the table, 2 goes with options or settings that are wrong as written, and 1 with a start
    // refused over files, programs or a database file that has no users.
    int status;
    const char* says; ///< a part of standard error
};

// Rows give --port 0 so that a missing port isn't the cause found. Rows about the file server also
// pass a good users file, or the refusal over --users could come first. Several numbers sit just
// past an edge: 65536 is one more than the highest port, and 1048577 MB is one more than 1024 *
// 1024, a terabyte. The connection count 184467440737095516160 is ten times 2^64, so a parser that
// wraps round instead of refusing would be caught.
const RefusedCase kRefused[] = {
    {"NoPort", {}, 2, "--port"},
    {"PortNoNumber", {"--port", "http"}, 2, "--port"},
    {"PortTooLarge", {"--port", "65536"}, 2, "--port"},
    {"PortSigned", {"--port", "+80"}, 2, "--port"},
    {"ValueMissing", {"--port"}, 2, "--port: needs a value"},
    {"UnknownOption", {"--port", "0", "--verbose", "1"}, 2, "--verbose"},
    {"NoOption", {"--port", "0", "extra"}, 2, "extra"},
    {"Encoding", {"--port", "0", "--encoding", "json"}, 2, "--encoding"},
    {"CertWithoutKey", {"--port", "0", "--cert", "/c.pem"}, 2, "--cert"},
    {"KeyWithoutCert", {"--port", "0", "--key", "/k.pem"}, 2, "--key"},
    {"DatabaseWithoutTarget", {"--port", "0", "--database", "vendas"}, 2, "--database"},
    {"DatabaseEmptyName", {"--port", "0", "--database", "=h:/v.fdb"}, 2, "--database"},
    {"DatabaseTwice",
     {"--port", "0", "--database", "v=h:/a.fdb", "--database", "v=h:/b.fdb"},
     2,
     "named twice"},
    {"StatementTimeoutZero", {"--port", "0", "--statement-timeout", "0"}, 2, "--statement-timeout"},
    {"HeaderTimeoutFraction", {"--port", "0", "--header-timeout", "2.5"}, 2, "--header-timeout"},
    {"BodyTimeoutHuge", {"--port", "0", "--body-timeout", "99999999999"}, 2, "--body-timeout"},
    {"IdleTimeoutEmpty", {"--port", "0", "--idle-timeout", ""}, 2, "--idle-timeout"},
    {"HeaderCountNegative", {"--port", "0", "--max-header-count", "-1"}, 2, "--max-header-count"},
    {"HeaderBytesZero", {"--port", "0", "--max-header-bytes", "0"}, 2, "--max-header-bytes"},
    {"BodyBytesWord", {"--port", "0", "--max-body-bytes", "16M"}, 2, "--max-body-bytes"},
    {"PerAddressZero",
     {"--port", "0", "--max-connections-per-address", "0"},
     2,
     "--max-connections-per-address"},
    {"ConnectionsOverflow",
     {"--port", "0", "--max-connections", "184467440737095516160"},
     2,
     "--max-connections"},
    {"AnswerZero", {"--port", "0", "--max-answer-mb", "0"}, 2, "--max-answer-mb"},
    {"ArrivingZero", {"--port", "0", "--max-arriving-mb", "0"}, 2, "--max-arriving-mb"},
    {"UnsentPastATerabyte", {"--port", "0", "--max-unsent-mb", "1048577"}, 2, "--max-unsent-mb"},
    {"ThreadsHuge", {"--port", "0", "--threads", "100000"}, 2, "--threads"},
    {"CacheNegative", {"--port", "0", "--credential-cache", "-5"}, 2, "--credential-cache"},
    {"HashUserWithColon", {"--hash-password", "a:b"}, 2, "--hash-password"},
    {"ConfigUnknownKey", {"--config", "@config-unknown-key"}, 2, "prot"},
    {"ConfigUnknownSection", {"--config", "@config-unknown-section"}, 2, "[sever]"},
    {"ConfigLineOutsideASection", {"--config", "@config-outside"}, 2, "config-outside:1"},
    {"ConfigBadValue", {"--config", "@config-bad-value"}, 2, "statement-timeout"},
    {"ConfigDatabaseKey", {"--config", "@config-database-key"}, 2, "database"},
    {"EmbeddedWithoutUsers", {"--port", "0", "--database", "v=/srv/v.fdb"}, 1, "--users"},
    {"EmbeddedInConfigWithoutUsers", {"--config", "@config-embedded"}, 1, "--users"},
    {"UsersMissing", {"--port", "0", "--users", "@absent"}, 1, "does not exist"},
    {"UsersFolder", {"--port", "0", "--users", "@folder"}, 1, "users file"},
    {"UsersNamedPipe", {"--port", "0", "--users", "@fifo"}, 1, "users file"},
    {"UsersSymbolicLink", {"--port", "0", "--users", "@users-link"}, 1, "users file"},
    {"UsersNoColon", {"--port", "0", "--users", "@users-no-colon"}, 1, "line 1"},
    {"UsersPlainPassword", {"--port", "0", "--users", "@users-plain"}, 1, "line 1"},
    {"UsersTwice", {"--port", "0", "--users", "@users-twice"}, 1, "line 2"},
    {"UsersEmptyName", {"--port", "0", "--users", "@users-empty-name"}, 1, "line 1"},
    // Database files are served through a Firebird server of the web server's own: without
    // one that runs, nothing is served.
    {"FileServerProgramMissing",
     {"--port", "0", "--database", "v=/srv/v.fdb", "--users", "@users-good", "--firebird-server",
      "@absent"},
     1,
     "cannot be run"},
    {"FileServerProgramNotAProgram",
     {"--port", "0", "--database", "v=/srv/v.fdb", "--users", "@users-good", "--firebird-server",
      "@users-good"},
     1,
     "cannot be run"},
    {"FileServerProgramThatEndsAtOnce",
     {"--port", "0", "--database", "v=/srv/v.fdb", "--users", "@users-good", "--firebird-server",
      "/bin/false"},
     1,
     "did not start"},
    {"FilePathTheServerCannotName",
     {"--port", "0", "--database", "v=/srv/a#b.fdb", "--users", "@users-good"},
     1,
     "cannot be named"},
    {"ConfigMissing", {"--config", "@absent"}, 1, "configuration file"},
    {"ConfigNamedPipe", {"--config", "@fifo"}, 1, "configuration file"},
    {"ConfigHuge", {"--config", "@config-huge"}, 1, "larger than"},
};

// Adds nothing to the fixture: each case runs the program anew, and the cases share only the files
// from makeFiles.
class RefusedOptions : public ::testing::TestWithParam<RefusedCase>
{
};

// Checks four things for each row: the program ends quickly, with the right status, naming the
// cause, and without ever announcing that it listens.
TEST_P(RefusedOptions, EndWithTheirStatusAndNameTheCause)
{
    makeFiles();
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = runProgram(expand(GetParam().arguments));
    // Stricter than the ten seconds of runProgram. Opening a named pipe for reading normally
    // blocks until a writer comes, and none comes to @fifo, so a program that simply opened it
    // would hang and fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("listening"), std::string::npos) << run.out;
    // A users line is named by its number; what it holds never shows.
    EXPECT_EQ(run.err.find("texto-claro-42"), std::string::npos) << run.err;
}

// Makes each row a test of its own, so one failing row doesn't hide the others. GoogleTest needs
// the generated names to be unique, which a new row has to respect.
INSTANTIATE_TEST_SUITE_P(Table, RefusedOptions, ::testing::ValuesIn(kRefused), vek::test::byName);

TEST(WebServerOptions, HelpListsEveryOptionOnStandardOutput)
{
    // Even beside a bad option.
    const ProgramRun run = runProgram({"--port", "x", "--help"});
    // Help asked for is a success: status 0, the text on standard output and nothing on standard
    // error, although "--port x" alone would end with 2.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* option :
         {"--port", "--bind", "--encoding", "--cert", "--key", "--database", "--users", "--config",
          "--statement-timeout", "--header-timeout", "--body-timeout", "--idle-timeout",
          "--stop-timeout", "--max-header-count", "--max-header-bytes", "--max-body-bytes",
          "--max-connections-per-address", "--max-connections", "--max-answer-mb",
          "--max-arriving-mb", "--max-unsent-mb", "--threads", "--credential-cache",
          "--hash-password", "--help"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(WebServerOptions, HashPasswordPrintsALineThatVerifies)
{
    // libsodium has to be initialised before its functions are used. It returns 0 the first time,
    // 1 when that was already done and -1 on failure, hence the comparison with >= 0.
    ASSERT_GE(sodium_init(), 0);
    // The bytes E9 and E7 as they stand here are not valid UTF-8, and the password has spaces. The
    // hash must cover exactly these bytes, with no conversion and no cut at the first space.
    const std::string password = "s\xE9nha com espa\xE7os";
    const ProgramRun run = runProgram({"--hash-password", "ana maria"}, password + "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // This must stay an ASSERT: it proves that the output isn't empty before back() and substr use
    // it.
    ASSERT_EQ(run.out.rfind("ana maria:$argon2id$", 0), 0u) << run.out;
    ASSERT_EQ(run.out.back(), '\n');
    EXPECT_EQ(run.out.find(password), std::string::npos);
    // "ana maria:" is 10 characters, so the hash starts at 10. Taking 11 off the size removes that
    // prefix and the final newline. Another user name in the arguments changes both numbers.
    const std::string hash = run.out.substr(10, run.out.size() - 11);
    EXPECT_EQ(crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()), 0);
    // The first word alone, 5 bytes, must not verify. It would if the program had read the
    // password only up to the space.
    EXPECT_NE(crypto_pwhash_str_verify(hash.c_str(), "s\xE9nha", 5), 0);
    // Salted: the same password hashes differently each time.
    const ProgramRun again = runProgram({"--hash-password", "ana maria"}, password + "\r\n");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out, run.out);
    // The second run ended its input with CRLF. Verifying against the password without either
    // character shows that the whole line ending was dropped, not just the LF.
    const std::string hashAgain = again.out.substr(10, again.out.size() - 11);
    EXPECT_EQ(crypto_pwhash_str_verify(hashAgain.c_str(), password.data(), password.size()), 0);

    // No password, or an empty one, is no line.
    for (const std::string& input : {std::string(), std::string("\n")}) {
        // Both inputs, the end of file at once and a bare newline, must end with status 2 and
        // print nothing, so no line with an unusable hash can land in a users file by redirection.
        const ProgramRun empty = runProgram({"--hash-password", "ana"}, input);
        EXPECT_EQ(empty.status, 2);
        EXPECT_EQ(empty.out, "");
    }
}

// Calls the parser directly, with no server started, and compares the merged settings field by
// field.
TEST(WebServerOptions, CommandLineWinsOverTheConfigurationFile)
{
    const std::string config = folder() + "/config-merge";
    // The text mixes LF and CRLF, both comment signs, spaces round names and values, and a quoted
    // value with a space inside. The last database line has colons in its name and a second = in
    // its target, so it must be split at the first = only.
    writeText(config, "; comment\r\n# comment\n[server]\r\n  port = 1234 \nencoding=binary\n"
                      "statement-timeout = 7\nusers = \"/etc/vek/with space.users\"\n"
                      "credential-cache = 0\n\n[databases]\nvendas = /srv/vendas.fdb\n"
                      "estoque = db.local:/srv/estoque.fdb\nlocalhost:c:\\x.fdb = h/3051:/y=z.fdb\n");
    // --statement-timeout stands before --config and --port after it, yet both must beat the file:
    // 9 instead of 7 and 0 instead of 1234. The order of the arguments decides nothing.
    const vek::server::ServerOptions options = vek::server::parseServerOptions(
        {"--statement-timeout", "9", "--config", config, "--port", "0", "--database",
         "vendas=other:/srv/vendas.fdb", "--database", "a=b=c:/d.fdb"});
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.encoding, "binary");
    EXPECT_EQ(options.http.runTime, std::chrono::seconds(9));
    // Zero is accepted here and kept as zero, while the refused table has the same option with -5.
    EXPECT_EQ(options.credentialCache, std::chrono::seconds(0));
    EXPECT_EQ(options.usersPath, "/etc/vek/with space.users");
    // Neither source sets the header timeout, so the default of 10 seconds has to survive the
    // merge.
    EXPECT_EQ(options.http.headerTime, std::chrono::seconds(10));
    // The file names three databases and the command line two, one of them vendas again. That
    // gives 4, not 5: a name present in both sources is replaced, whereas naming it twice on the
    // command line is refused.
    ASSERT_EQ(options.databases.size(), 4u);
    // The overridden entry keeps its first place from the file and takes the command line's
    // target. The new name, a, comes last, and "a=b=c:/d.fdb" is again split at the first =.
    EXPECT_EQ(options.databases[0].name, "vendas");
    EXPECT_EQ(options.databases[0].target, "other:/srv/vendas.fdb");
    EXPECT_EQ(options.databases[1].target, "db.local:/srv/estoque.fdb");
    EXPECT_EQ(options.databases[2].name, "localhost:c:\\x.fdb");
    EXPECT_EQ(options.databases[2].target, "h/3051:/y=z.fdb");
    EXPECT_EQ(options.databases[3].name, "a");
    EXPECT_EQ(options.databases[3].target, "b=c:/d.fdb");
}

// Each default --help shows, "(60)" at the end of an option's text, is the one the server
// runs with: given on the command line, every setting stays as it was.
TEST(WebServerOptions, HelpShowsTheDefaultsTheServerRunsWith)
{
    const ProgramRun run = runProgram({"--help"});
    ASSERT_EQ(run.status, 0);
    // Each option with its text, continuation lines joined.
    std::vector<std::pair<std::string, std::string>> options;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // An option's line starts with two spaces and two dashes, so its name begins at position 4
        // and runs to the next space: "  --port N" gives "port". The dashes are put back when the
        // arguments are built.
        if (line.rfind("  --", 0) == 0)
            options.emplace_back(line.substr(4, line.find(' ', 4) - 4), line);
        else if (!options.empty() && line.rfind(std::string(33, ' '), 0) == 0)
            options.back().second += " " + line.substr(33);
    }
    // Matches one parenthesised word at the very end of the text, with no spaces, colons or inner
    // parentheses. "(60)" gives 60, while a closing remark of several words is not taken for a
    // default.
    const std::regex shownDefault(R"(\(([^()\s:]+)\)$)");
    std::vector<std::string> arguments = {"--port", "0"};
    for (const auto& [name, text] : options) {
        std::smatch found;
        if (std::regex_search(text, found, shownDefault))
            arguments.insert(arguments.end(), {"--" + name, found[1].str()});
    }
    // Two arguments for the port plus a name and a value for each of 17 options, 36 in all. The
    // fixed number keeps the test from passing when the pattern finds too few defaults. The
    // comparisons below are 17 as well, so an option that gains a default in the help needs both
    // changed.
    ASSERT_EQ(arguments.size(), 2u + 2 * 17) << run.out;
    const vek::server::ServerOptions given = vek::server::parseServerOptions(arguments);
    // Default-constructed options are the reference: the parser has not touched them, so they hold
    // the initial values of the type itself.
    const vek::server::ServerOptions defaults;
    EXPECT_EQ(given.bind, defaults.bind);
    EXPECT_EQ(given.encoding, defaults.encoding);
    EXPECT_EQ(given.http.runTime, defaults.http.runTime);
    EXPECT_EQ(given.http.headerTime, defaults.http.headerTime);
    EXPECT_EQ(given.http.bodyTime, defaults.http.bodyTime);
    EXPECT_EQ(given.http.idleTime, defaults.http.idleTime);
    EXPECT_EQ(given.http.stopTime, defaults.http.stopTime);
    EXPECT_EQ(given.http.headerCount, defaults.http.headerCount);
    EXPECT_EQ(given.http.headerBytes, defaults.http.headerBytes);
    EXPECT_EQ(given.http.bodyBytes, defaults.http.bodyBytes);
    EXPECT_EQ(given.http.connectionsPerAddress, defaults.http.connectionsPerAddress);
    EXPECT_EQ(given.http.connections, defaults.http.connections);
    EXPECT_EQ(given.sql.answerBytes, defaults.sql.answerBytes);
    EXPECT_EQ(given.http.arrivingBodyBytes, defaults.http.arrivingBodyBytes);
    EXPECT_EQ(given.http.unsentAnswerBytes, defaults.http.unsentAnswerBytes);
    EXPECT_EQ(given.credentialCache, defaults.credentialCache);
    EXPECT_EQ(given.firebirdServer, defaults.firebirdServer);
}

// The configuration the packages install parses, and each of its values is the default.
TEST(WebServerOptions, ShippedConfigurationHoldsTheDefaults)
{
    // The path is built from the source folder, so the test reads the file in the source tree and
    // not an installed copy.
    const vek::server::ServerOptions shipped = vek::server::parseServerOptions(
        {"--config", std::string(VEK_SOURCE_DIR) + "/server/vek-webserver.ini"});
    const vek::server::ServerOptions defaults;
    // Only that a port is set, since a port has no default and the server refuses to start without
    // one.
    EXPECT_GE(shipped.port, 0);
    EXPECT_EQ(shipped.bind, defaults.bind);
    EXPECT_EQ(shipped.encoding, defaults.encoding);
    EXPECT_EQ(shipped.certificate, "");
    EXPECT_EQ(shipped.usersPath, "/etc/vek/vek-webserver.users");
    EXPECT_TRUE(shipped.databases.empty());
    EXPECT_EQ(shipped.http.runTime, defaults.http.runTime);
    EXPECT_EQ(shipped.http.headerTime, defaults.http.headerTime);
    EXPECT_EQ(shipped.http.bodyTime, defaults.http.bodyTime);
    EXPECT_EQ(shipped.http.idleTime, defaults.http.idleTime);
    EXPECT_EQ(shipped.http.stopTime, defaults.http.stopTime);
    EXPECT_EQ(shipped.http.headerCount, defaults.http.headerCount);
    EXPECT_EQ(shipped.http.headerBytes, defaults.http.headerBytes);
    EXPECT_EQ(shipped.http.bodyBytes, defaults.http.bodyBytes);
    EXPECT_EQ(shipped.http.connectionsPerAddress, defaults.http.connectionsPerAddress);
    EXPECT_EQ(shipped.http.connections, defaults.http.connections);
    EXPECT_EQ(shipped.sql.answerBytes, defaults.sql.answerBytes);
    EXPECT_EQ(shipped.http.arrivingBodyBytes, defaults.http.arrivingBodyBytes);
    EXPECT_EQ(shipped.http.unsentAnswerBytes, defaults.http.unsentAnswerBytes);
    EXPECT_EQ(shipped.threads, defaults.threads);
    EXPECT_EQ(shipped.credentialCache, defaults.credentialCache);
    // Every key of [server] is there, uncommented.
    const std::string text = readText(std::string(VEK_SOURCE_DIR) + "/server/vek-webserver.ini");
    // The newline in front ties each key to the start of its line, so a setting that was commented
    // out is not found. cert and key are the two looked for with their semicolon, in keeping with
    // the empty certificate above. The " = " behind keeps max-connections from being satisfied by
    // max-connections-per-address.
    for (const char* key :
         {"\nport = ", "\nbind = ", "\nencoding = ", "\n;cert = ", "\n;key = ", "\nusers = ",
          "\nstatement-timeout = ", "\nheader-timeout = ", "\nbody-timeout = ", "\nidle-timeout = ",
          "\nstop-timeout = ",
          "\nmax-header-count = ", "\nmax-header-bytes = ", "\nmax-body-bytes = ",
          "\nmax-connections-per-address = ", "\nmax-connections = ", "\nmax-answer-mb = ",
          "\nmax-arriving-mb = ", "\nmax-unsent-mb = ", "\nthreads = ", "\ncredential-cache = "})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

// A server started from a configuration file alone serves its database to its users.
TEST(WebServerOptions, ConfigurationFileServesItsDatabase)
{
    // Declared before the server, so it is destroyed after it: the database file outlives the
    // process that serves it.
    const vek::test::DatabaseFile file("options-config");
    const std::string users = folder() + "/users-config";
    writeText(users, "SYSDBA:" + vek::test::fastPasswordHash("Chave-7") + "\n");
    const std::string config = folder() + "/config-serve";
    // The target is a bare path with no host, the kind of database that requires a users file, so
    // the configuration names both.
    writeText(config, "[server]\nport = 1\nusers = " + users + "\n[databases]\nvendas = " +
                          file.path() + "\n");
    // --port 0 of the fixture wins over the file's port.
    const vek::test::WebServerProcess server({"--config", config});
    vek::HttpClient http;
    http.setConnectTimeout(5000ms);
    http.setTimeout(20000ms);
    const std::string url = server.url() + "/vek/ivekwebserver.dll/";
    EXPECT_EQ(http.post(url + "login", {"db=vendas", "u=SYSDBA", "p=Chave-7"}), "true");
    // The same user and password with the file's path in place of its name must fail: clients
    // reach a database only by the name it was configured under.
    EXPECT_EQ(http.post(url + "login", {"db=" + file.path(), "u=SYSDBA", "p=Chave-7"}), "false");
    const std::string rows = http.post(
        url + "sql", {"z=false", "db=vendas", "u=SYSDBA", "p=Chave-7", "q=select codigo from clientes"});
    EXPECT_NE(rows.find("ROW"), std::string::npos) << rows.substr(0, 300);
}

// Health checks (a balancer's, twice a second) leave the request log to the requests: every
// other request keeps its line.
TEST(WebServerOptions, HealthChecksAreNotLogged)
{
    const vek::test::WebServerProcess server;
    for (int i = 0; i < 3; ++i) {
        vek::test::RawClient client(server.port());
        ASSERT_TRUE(
            client.send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        // Each request asks for the connection to be closed, so reading until the close ends as
        // soon as the answer is complete. The body follows the empty line and must start with ok.
        EXPECT_NE(client.readUntilClosed().find("\r\n\r\nok"), std::string::npos);
    }
    // An ordinary request, sent last. Its line in the log shows that logging works, so the absence
    // of /health above it means something.
    vek::test::RawClient other(server.port());
    ASSERT_TRUE(other.send("GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_NE(other.readUntilClosed().find(" 404 "), std::string::npos);
    const std::string log = server.log();
    EXPECT_EQ(log.find("/health"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /nothing 404"), std::string::npos) << log;
}

// The users file is read once, at start: the server needs it no more afterwards, and a change
// takes effect with the next start.
TEST(WebServerOptions, UsersFileIsReadAtStart)
{
    const vek::test::DatabaseFile file("options-users");
    const std::string users = folder() + "/users-changing";
    writeText(users, "SYSDBA:" + vek::test::fastPasswordHash("Antiga-1") + "\n");
    // Holds the path of the users file, not its content, so the same arguments start both servers
    // and only the file differs between them.
    std::vector<std::string> arguments = {"--database", "vendas=" + file.path(), "--users", users};
    vek::HttpClient http;
    http.setConnectTimeout(5000ms);
    http.setTimeout(20000ms);
    // Takes the server as a parameter because the test talks to two in turn, each with its own
    // port.
    const auto login = [&](const vek::test::WebServerProcess& server, const std::string& user,
                           const std::string& password) {
        return http.post(server.url() + "/vek/ivekwebserver.dll/login",
                         {"db=vendas", "u=" + user, "p=" + password});
    };
    {
        // The block ends this server before the second one starts.
        const vek::test::WebServerProcess server(arguments);
        // Replaced while the server runs: the old user must still get in and the new one must not.
        // Then the file is removed altogether, and the old user must still get in.
        writeText(users, "CAIXA:" + vek::test::fastPasswordHash("Nova-2") + "\n");
        EXPECT_EQ(login(server, "SYSDBA", "Antiga-1"), "true");
        EXPECT_EQ(login(server, "CAIXA", "Nova-2"), "false");
        std::filesystem::remove(users);
        EXPECT_EQ(login(server, "SYSDBA", "Antiga-1"), "true");
        // A wrong password is still refused after the file is gone, so the "true" before it was a
        // real check and not a server that lets everyone in.
        EXPECT_EQ(login(server, "SYSDBA", "Antiga-2"), "false");
    }
    // Written again because the block above removed it, and the second server would refuse to
    // start without it.
    writeText(users, "CAIXA:" + vek::test::fastPasswordHash("Nova-2") + "\n");
    const vek::test::WebServerProcess server(arguments);
    EXPECT_EQ(login(server, "CAIXA", "Nova-2"), "true");
    EXPECT_EQ(login(server, "SYSDBA", "Antiga-1"), "false");
}

/// The status line of the answer to request, sent whole on a new connection to port; empty
/// when the server closes the connection without one. Ten seconds at most.
std::string statusLine(int port, const std::string& request)
{
    const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(connection);
        // A text of its own, so a failed connect can't be mistaken for the empty answer that
        // stands for a connection closed by the server.
        return "(no connection)";
    }
    // Bounds each single send and recv. MSG_NOSIGNAL matters for requests past a limit: the server
    // may close while the rest is still being sent, and SIGPIPE would otherwise end the whole test
    // program.
    timeval limit{10, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::send(connection, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // Reads on because the status line may arrive in pieces, and stops at its end because the
    // server may keep the connection open after its answer. An end of stream, an error or a
    // timeout ends the loop too, with whatever has come so far.
    while (answer.find("\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(connection);
    return answer.substr(0, answer.find("\r\n"));
}

// Builds a login request with three headers of its own: Host, Content-Type and Content-Length.
// Each line in extraHeaders must end with CRLF, or it would run into Content-Length. It doesn't
// ask to close the connection, so under HTTP/1.1 it stays open after the answer, which the idle
// timeout test needs.
std::string post(const std::string& extraHeaders, const std::string& body)
{
    return "POST /vek/ivekwebserver.dll/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n" +
           extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One server setting and one request that falls on one side of it. An empty list of arguments
// means the defaults.
struct LimitCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string request;
    const char* status; ///< the status line's start
};

// The names are numbered so that each header is a different one, and the count can't shrink by
// merging equal names.
std::string manyHeaders(int count)
{
    std::string headers;
    for (int i = 0; i < count; ++i)
        headers += "X-Campo-" + std::to_string(i) + ": 1\r\n";
    return headers;
}

// Header counts include the three from post: 5 + 3 = 8 stays within 12, and 12 + 3 = 15 does not.
// The long header line is 9 + 1100 + 2 = 1111 bytes, past 1024 by itself, and the last row sends
// the same request to a server with defaults to show that the option caused the 431. A 200 says
// only that the request passed the limits, not that the login succeeded.
const LimitCase kLimits[] = {
    {"BodyWithinItsLimit", {"--max-body-bytes", "1000"}, post("", "db=x&u=y&p=z"),
     "HTTP/1.1 200"},
    {"BodyOverItsLimit", {"--max-body-bytes", "1000"}, post("", std::string(1001, 'a')),
     "HTTP/1.1 413"},
    {"HeadersWithinTheirCount", {"--max-header-count", "12"}, post(manyHeaders(5), "db=x"),
     "HTTP/1.1 200"},
    {"HeadersOverTheirCount", {"--max-header-count", "12"}, post(manyHeaders(12), "db=x"),
     "HTTP/1.1 431"},
    {"HeaderBytesOverTheirLimit", {"--max-header-bytes", "1024"},
     post("X-Longo: " + std::string(1100, 'b') + "\r\n", "db=x"), "HTTP/1.1 431"},
    {"DefaultHeaderBytesTakeThat", {}, post("X-Longo: " + std::string(1100, 'b') + "\r\n", "db=x"),
     "HTTP/1.1 200"},
};

class OptionLimits : public ::testing::TestWithParam<LimitCase>
{
};

// The limits given on the command line are the server's: a request past one is refused, one
// within it answered.
TEST_P(OptionLimits, ReachTheServer)
{
    const vek::test::WebServerProcess server(GetParam().arguments);
    const std::string status = statusLine(server.port(), GetParam().request);
    // Compares only the start of the line, so the wording after the status code is free to change.
    EXPECT_EQ(status.rfind(GetParam().status, 0), 0u) << status;
}

INSTANTIATE_TEST_SUITE_P(Table, OptionLimits, ::testing::ValuesIn(kLimits), vek::test::byName);

/// Seconds until the server closes a connection that sent request and then nothing; ten at most.
double secondsUntilClosed(int port, const std::string& request)
{
    const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(connection);
        // A failed connect gives -1, which falls below the lower bound of both callers and so
        // fails their tests.
        return -1;
    }
    timeval limit{10, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The clock starts before the request is sent, so the time can't come out shorter than the
    // server's own wait.
    const auto started = std::chrono::steady_clock::now();
    ::send(connection, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    // Throws away any answer and goes on until the server closes or ten seconds pass in silence.
    // In the idle case the answer comes first, and the wait measured is the one after it.
    while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(connection);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The time limits given on the command line are the server's: a header line that never ends
// and a kept connection left idle are closed after their seconds, not the defaults' 10 and 5.
TEST(WebServerOptions, TimeLimitsReachTheServer)
{
    {
        const vek::test::WebServerProcess server({"--header-timeout", "1"});
        // Stops in the middle of a header name, so the header never ends and only the header
        // timeout can close the connection.
        const double seconds = secondsUntilClosed(server.port(), "POST /vek/x/login HTTP/1.1\r\nHo");
        // The bounds leave slack round the one second asked for. Below 0.8 the server closed for
        // some other reason, and 4.0 lies under both defaults, so an option that was ignored would
        // show.
        EXPECT_GE(seconds, 0.8);
        EXPECT_LT(seconds, 4.0);
    }
    {
        const vek::test::WebServerProcess server({"--idle-timeout", "1"});
        // A complete request this time, answered and then followed by nothing, so the idle timeout
        // is the one at work.
        const double seconds = secondsUntilClosed(server.port(), post("", "db=x&u=y&p=z"));
        EXPECT_GE(seconds, 0.8);
        EXPECT_LT(seconds, 4.0);
    }
}

TEST(WebServerOptions, ConnectionsPerAddressReachTheServer)
{
    const vek::test::WebServerProcess server({"--max-connections-per-address", "2"});
    int held[2];
    // By reference, so the descriptors are stored in held and can be closed further down.
    for (int& connection : held) {
        connection = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
        // The system completes a connection before the server program has accepted it, so a
        // successful connect doesn't yet mean that the server has counted it. The pause after the
        // loop covers that gap.
        ASSERT_EQ(::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Both held connections are the server's before the third comes.
    std::this_thread::sleep_for(200ms);
    // The third connection from the same address must be closed without a status line. An empty
    // string says that, while a failed connect would have given a different text.
    EXPECT_EQ(statusLine(server.port(), post("", "db=x")), "");
    for (const int connection : held)
        ::close(connection);
    // Gives the server time to notice that both were closed. The next request must then be
    // answered, which shows that closed connections give their places back.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(statusLine(server.port(), post("", "db=x")).rfind("HTTP/1.1 200", 0), 0u);
}

} // namespace
