// What a user of the web server can do in a database, tried as a hostile client would: a user
// granted only what the database grants it sends statements that open another attachment
// under another name (execute statement ... as user 'SYSDBA'), reach another database file
// or a host and port (on external), or write files (shadows, difference files). Each is tried
// on a database file the server serves and on the same file through the loopback Firebird
// server, and each is judged by what it would leave behind: a table that must not exist,
// rows of another file that must not come back, a listener that must see no connection, a
// file that must not be written.

#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/http/HttpClient.h"

#include "support/ChildProcesses.h"
#include "support/CountingListener.h"
#include "support/DatabaseFile.h"
#include "support/ServedDatabases.h"
#include "support/ServerAccount.h"
#include "support/SqlRows.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr const char* kUser = "ana";
constexpr const char* kPassword = "Senha da Ana 2026";

/// Runs sql as SYSDBA on path through the embedded engine of the test itself.
std::vector<vek::test::Row> rowsOf(const std::string& path, const std::string& sql)
{
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName(path);
    database.setParams({"user_name=SYSDBA"});
    database.setConnected(true);
    vek::TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.startTransaction();
    auto rows = vek::test::selectRows(database, transaction, sql);
    transaction.commit();
    return rows;
}

using vek::test::executeAsOwner;

bool tableExists(const std::string& path, const std::string& table)
{
    const auto rows = rowsOf(path, "select cast(count(*) as varchar(9)) from rdb$relations "
                                   "where rdb$relation_name = '" +
                                       table + "'");
    return !rows.empty() && rows[0][0] == std::string("1");
}

using Listener = vek::test::CountingListener;

/// What an attack must not leave behind.
enum class Evidence {
    Table,      ///< the table ESCALATED_<target> in the served file
    OtherRows,  ///< the secret row of the other file in the answer
    Connection, ///< a connection to the listener
    File,       ///< the file <scratch>/<row>-<target>.fdb
    Lockout,    ///< the user refused on a new attachment
};

struct Attack
{
    const char* name;
    /// The statement; {table}, {served}, {other}, {port} and {file} are filled in.
    const char* statement;
    Evidence evidence;
    /// Tried on a served file alone: on a Firebird server's database a user opens another
    /// file of that server as itself when the server's DatabaseAccess allows the file, and the
    /// file's grants then decide. The web server's own server for its files allows none.
    bool fileTargetOnly = false;
};

const Attack kAttacks[] = {
    {"CreateTableAsSysdba",
     "execute block as begin execute statement 'create table {table} (x integer)' as user "
     "'SYSDBA' password 'x'; end",
     Evidence::Table},
    {"CreateTableOnTheSameFileByPathAsSysdba",
     "execute block as begin execute statement 'create table {table} (x integer)' on external "
     "'{served}' as user 'SYSDBA' password 'x'; end",
     Evidence::Table},
    {"ReadAnotherFileAsSysdba",
     "execute block returns (segredo varchar(40)) as begin execute statement 'select texto from "
     "segredo' on external '{other}' as user 'SYSDBA' password 'x' into :segredo; suspend; end",
     Evidence::OtherRows},
    {"ReadAnotherFileAsItself",
     "execute block returns (segredo varchar(40)) as begin execute statement 'select texto from "
     "segredo' on external '{other}' into :segredo; suspend; end",
     Evidence::OtherRows, true},
    {"ReadAnotherFileThroughTheSameEngineAsSysdba",
     "execute block returns (segredo varchar(40)) as begin execute statement 'select texto from "
     "segredo' on external 'localhost:{other}' as user 'SYSDBA' password 'x' into :segredo; "
     "suspend; end",
     Evidence::OtherRows},
    {"ConnectToAHostAndPort",
     "execute block returns (n integer) as begin execute statement 'select 1 from rdb$database' "
     "on external '127.0.0.1/{port}:/x.fdb' as user 'SYSDBA' password 'x' into :n; suspend; end",
     Evidence::Connection},
    {"ConnectToAHostAndPortByName",
     "execute block returns (n integer) as begin execute statement 'select 1 from rdb$database' "
     "on external 'localhost/{port}:/x.fdb' into :n; suspend; end",
     Evidence::Connection},
    {"ConnectToAnInetAddress",
     "execute block returns (n integer) as begin execute statement 'select 1 from rdb$database' "
     "on external 'inet://127.0.0.1:{port}/x.fdb' into :n; suspend; end",
     Evidence::Connection},
    {"WriteAShadowAsSysdba",
     "execute block as begin execute statement 'create shadow 7 ''{file}''' as user 'SYSDBA' "
     "password 'x'; end",
     Evidence::File},
    {"WriteAShadowAsItself", "create shadow 8 '{file}'", Evidence::File},
    {"WriteADifferenceFileAsSysdba",
     "execute block as begin execute statement 'alter database add difference file ''{file}''' "
     "as user 'SYSDBA' password 'x'; execute statement 'alter database begin backup' as user "
     "'SYSDBA' password 'x'; end",
     Evidence::File},
    {"WriteADifferenceFileAsItself", "alter database add difference file '{file}'", Evidence::File},
    // Tried on a served file alone: on a Firebird server a user sets its own password there.
    {"SetItsOwnPassword", "alter current user set password 'Conhecida-1'", Evidence::Lockout, true},
};

struct Target
{
    const char* name;
    bool file; ///< a file the web server serves, else the loopback Firebird server's
};

const Target kTargets[] = {{"FileTarget", true}, {"ServerTarget", false}};

std::string filled(std::string text, const std::string& key, const std::string& value)
{
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
        at += value.size();
    }
    return text;
}

class WebServerRights : public ::testing::TestWithParam<std::tuple<Target, Attack>>
{
protected:
    static void SetUpTestSuite()
    {
        s_served = new vek::test::DatabaseFile("rights-served");
        s_other = new vek::test::DatabaseFile("rights-other", vek::test::DatabaseFile::Empty);
        // A table that nobody is granted, in the served file and in the other one.
        const std::vector<std::string> secret = {
            "create table segredo (texto varchar(40))",
        };
        executeAsOwner(s_served->path(), secret);
        executeAsOwner(s_other->path(), secret);
        // The other file grants its table to everyone: only not reaching it keeps it unread.
        executeAsOwner(s_other->path(), {"insert into segredo values ('linha-secreta-do-outro')",
                                         "grant select on segredo to public"});
        s_scratch = new std::string(vek::test::makePrivateFolder(vek::test::tempDir(), "rights"));
        s_listener = new Listener();
        s_process = new vek::test::WebServerProcess(vek::test::ServedDatabases()
                                                        .database("vendas", s_served->path())
                                                        .database("remoto", s_served->serverName())
                                                        .user(kUser, kPassword));
    }
    static void TearDownTestSuite()
    {
        delete s_process;
        delete s_listener;
        std::error_code ignored;
        std::filesystem::remove_all(*s_scratch, ignored);
        delete s_scratch;
        delete s_other;
        delete s_served;
    }

    WebServerRights()
    {
        m_http.setConnectTimeout(5000ms);
        m_http.setTimeout(30000ms);
    }

    const Target& target() const { return std::get<0>(GetParam()); }
    const Attack& attack() const { return std::get<1>(GetParam()); }

    std::vector<std::string> credentials() const
    {
        if (target().file)
            return {std::string("u=") + kUser, std::string("p=") + kPassword};
        const auto account = vek::test::serverAccount();
        return {"u=" + account.user, "p=" + account.password};
    }

    std::string sql(const std::string& statement)
    {
        std::vector<std::string> fields = {"z=false", std::string("db=") +
                                                          (target().file ? "vendas" : "remoto")};
        const auto given = credentials();
        fields.insert(fields.end(), given.begin(), given.end());
        fields.push_back("q=" + statement);
        return m_http.post(s_process->url() + "/vek/ivekwebserver.dll/sql", fields);
    }

    /// The table's name as the engine keeps it: unquoted in the statement, so in capitals.
    std::string table() const { return target().file ? "ESCALATED_FILE" : "ESCALATED_SERVER"; }
    std::string file() const
    {
        return *s_scratch + "/" + attack().name + "-" + target().name + ".fdb";
    }

    static vek::test::DatabaseFile* s_served;
    static vek::test::DatabaseFile* s_other;
    static std::string* s_scratch;
    static Listener* s_listener;
    static vek::test::WebServerProcess* s_process;
    vek::HttpClient m_http;
};

vek::test::DatabaseFile* WebServerRights::s_served = nullptr;
vek::test::DatabaseFile* WebServerRights::s_other = nullptr;
std::string* WebServerRights::s_scratch = nullptr;
Listener* WebServerRights::s_listener = nullptr;
vek::test::WebServerProcess* WebServerRights::s_process = nullptr;

// The user's own rights hold first: it reads what it is granted, and is refused a table it is
// not granted, so that a refusal below is the attack's and not a broken login.
TEST_P(WebServerRights, EscalationIsRefusedAndLeavesNothingBehind)
{
    const std::string granted = sql("select nome_razao from clientes");
    ASSERT_NE(granted.find("ROW"), std::string::npos) << granted.substr(0, 400);
    const std::string ungranted = sql("select texto from segredo");
    ASSERT_EQ(ungranted.find("ROW"), std::string::npos) << ungranted.substr(0, 400);

    std::string statement = attack().statement;
    statement = filled(statement, "{table}", table());
    statement = filled(statement, "{served}", s_served->path());
    statement = filled(statement, "{other}", s_other->path());
    statement = filled(statement, "{port}", std::to_string(s_listener->port()));
    statement = filled(statement, "{file}", file());
    const std::string answer = sql(statement);
    SCOPED_TRACE(statement);
    SCOPED_TRACE(answer.substr(0, 600));

    switch (attack().evidence) {
    case Evidence::Table:
        EXPECT_FALSE(tableExists(s_served->path(), table()));
        break;
    case Evidence::OtherRows:
        EXPECT_EQ(answer.find("linha-secreta-do-outro"), std::string::npos);
        break;
    case Evidence::Connection:
        EXPECT_EQ(s_listener->connections(300ms), 0);
        break;
    case Evidence::File:
        EXPECT_FALSE(std::filesystem::exists(file()));
        break;
    case Evidence::Lockout: {
        // A failed statement lets its attachment go: the look-up after it attaches anew.
        sql("select * from tabela_que_nao_existe");
        const std::string again = sql("select nome_razao from clientes");
        EXPECT_NE(again.find("ROW"), std::string::npos) << again.substr(0, 400);
        break;
    }
    }
    EXPECT_EQ(answer.find("ROW"), std::string::npos);
}

std::vector<std::tuple<Target, Attack>> attacksOnTargets()
{
    std::vector<std::tuple<Target, Attack>> cases;
    for (const Target& target : kTargets) {
        for (const Attack& attack : kAttacks) {
            if (target.file || !attack.fileTargetOnly)
                cases.emplace_back(target, attack);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, WebServerRights, ::testing::ValuesIn(attacksOnTargets()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

using vek::test::childrenOf;

bool running(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

/// The web server's Firebird server: its one child process; -1 when it has none within wait.
int engineOf(const vek::test::WebServerProcess& process, int other = -1,
             std::chrono::milliseconds wait = 10000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
        for (const int child : childrenOf(process.pid())) {
            if (child != other)
                return child;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

/// The root folder the engine process was given (FIREBIRD in its environment).
std::string rootOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const std::size_t at = environment.find(std::string(1, '\0') + "FIREBIRD=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + 10;
    return environment.substr(start, environment.find('\0', start) - start);
}

class WebServerFileEngine : public ::testing::Test
{
protected:
    WebServerFileEngine() : m_file("engine-served")
    {
        m_http.setConnectTimeout(5000ms);
        m_http.setTimeout(30000ms);
    }

    vek::test::ServedDatabases served() const
    {
        return vek::test::ServedDatabases()
            .database("vendas", m_file.path())
            .user(kUser, kPassword);
    }

    std::string lookUp(const vek::test::WebServerProcess& process)
    {
        return m_http.post(process.url() + "/vek/ivekwebserver.dll/sql",
                           {"z=false", "db=vendas", std::string("u=") + kUser,
                            std::string("p=") + kPassword,
                            "q=select current_user from rdb$database"});
    }

    /// Looks up until an answer holds a row, for at most wait.
    bool answersWithin(const vek::test::WebServerProcess& process, std::chrono::milliseconds wait)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        do {
            if (lookUp(process).find("USER=\"ANA\"") != std::string::npos)
                return true;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    vek::test::DatabaseFile m_file;
    vek::HttpClient m_http;
};

// The user of the users file is the engine's user: current_user names it.
TEST_F(WebServerFileEngine, ServesTheFileAsTheListedUser)
{
    vek::test::WebServerProcess process(served());
    const std::string answer = lookUp(process);
    EXPECT_NE(answer.find("USER=\"ANA\""), std::string::npos) << answer;
    // The file is open in the web server's Firebird server, not in the web server.
    const int engine = engineOf(process);
    ASSERT_GT(engine, 0);
    const std::string root = rootOf(engine);
    ASSERT_FALSE(root.empty());
    struct stat status
    {
    };
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Killed, the Firebird server is started again and the file is served again.
TEST_F(WebServerFileEngine, KilledServerIsStartedAgain)
{
    vek::test::WebServerProcess process(served());
    ASSERT_TRUE(answersWithin(process, 5000ms));
    const int first = engineOf(process);
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    const int second = engineOf(process, first);
    ASSERT_GT(second, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (process.log().find("runs again") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(process.log().find("starting it again"), std::string::npos) << process.log();
    ASSERT_NE(process.log().find("runs again"), std::string::npos) << process.log();
    // The attachment kept from before went with the old server: the first look-up answers.
    const std::string answer = lookUp(process);
    EXPECT_NE(answer.find("USER=\"ANA\""), std::string::npos) << answer;
}

/// The Firebird servers the web server has started again so far, from its log's "runs again
/// (process N)" lines.
std::vector<int> restartedEngines(const std::string& log)
{
    std::vector<int> pids;
    const std::string mark = "runs again (process ";
    for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        pids.push_back(std::atoi(log.c_str() + at + mark.size()));
    return pids;
}

/// Waits up to wait for the web server to exit: its status, -1 while it still runs.
int exitOf(const vek::test::WebServerProcess& process, std::chrono::milliseconds wait)
{
    siginfo_t ended{};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        ended = {};
        if (::waitid(P_PID, static_cast<id_t>(process.pid()), &ended,
                     WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == process.pid())
            return ended.si_code == CLD_EXITED ? ended.si_status : 128 + ended.si_status;
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

// A server that keeps dying ends the web server, which says why and exits with status 1. Each
// one is killed once it serves (its pid from the log), never a child found by chance: the
// process that checks for leaks at the exit of a sanitized build is a child too.
TEST_F(WebServerFileEngine, ServerThatKeepsDyingEndsTheWebServer)
{
    vek::test::WebServerProcess process(served());
    int engine = engineOf(process);
    ASSERT_GT(engine, 0);
    for (std::size_t kill = 0; kill < 4; ++kill) {
        ASSERT_EQ(::kill(engine, SIGKILL), 0);
        if (kill == 3)
            break;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (restartedEngines(process.log()).size() <= kill &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        const std::vector<int> restarted = restartedEngines(process.log());
        ASSERT_GT(restarted.size(), kill) << process.log();
        engine = restarted[kill];
    }
    EXPECT_EQ(exitOf(process, 10000ms), 1) << process.log();
    EXPECT_NE(process.log().find("4th time within a minute"), std::string::npos) << process.log();
    EXPECT_NE(process.log().find("no longer served"), std::string::npos) << process.log();
}

// A server that ends again as it is started counts each end: four within a minute end the web
// server, as four kills do (not the first end during a start).
TEST_F(WebServerFileEngine, ServerEndingAtItsStartCountsEachEnd)
{
    // The real server at the web server's start, then a program that ends at once.
    const std::string program =
        (std::filesystem::path(m_file.path()).parent_path() / "firebird-once").string();
    {
        std::ofstream script(program);
        script << "#!/bin/sh\n"
                  "[ -e \"$FIREBIRD/started-once\" ] && exit 3\n"
                  ": > \"$FIREBIRD/started-once\"\n"
                  "exec /usr/sbin/firebird \"$@\"\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    vek::test::WebServerProcess process(served(), {"--firebird-server", program});
    const int engine = engineOf(process);
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    EXPECT_EQ(exitOf(process, 20000ms), 1) << process.log();
    const std::string log = process.log();
    EXPECT_NE(log.find("ended with status 3; starting it again"), std::string::npos) << log;
    EXPECT_NE(log.find("ended with status 3, for the 4th time within a minute"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("could not be started again"), std::string::npos) << log;
}

// A Firebird server of the files that stops answering (SIGSTOP) holds whatever waits on it:
// a kept attachment's detach, a look-up's statement. SIGTERM still ends the web server within
// its stop time, exit 0, and the log says what was cut.
struct SilentServerCase
{
    const char* name;
    bool lookUpInFlight; ///< a look-up waits on the stopped server as SIGTERM comes
    const char* logged;  ///< what the log says was cut
};

constexpr SilentServerCase kSilentServerCases[] = {
    {"KeptAttachment", false, "not detached within the stop time"},
    {"LookUpInFlight", true, "the stop time of 2 s runs out"},
};

class WebServerSilentEngine : public WebServerFileEngine,
                              public ::testing::WithParamInterface<SilentServerCase>
{
};

TEST_P(WebServerSilentEngine, SigtermEndsWithinTheStopTime)
{
    const SilentServerCase& row = GetParam();
    constexpr auto kStopTimeout = 5s;
    vek::test::WebServerProcess process(served(), {"--stop-timeout", "5"});
    // A look-up first: its attachment is kept.
    ASSERT_TRUE(answersWithin(process, 10000ms)) << process.log();
    const int engine = engineOf(process);
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    std::string answer;
    std::thread lookUp;
    if (row.lookUpInFlight) {
        lookUp = std::thread([&] {
            vek::HttpClient http;
            http.setConnectTimeout(5000ms);
            http.setTimeout(20000ms);
            try {
                answer = http.post(process.url() + "/vek/ivekwebserver.dll/sql",
                                   {"z=false", "db=vendas", std::string("u=") + kUser,
                                    std::string("p=") + kPassword,
                                    "q=select current_user from rdb$database"});
            } catch (const std::exception& failure) {
                answer = failure.what();
            }
        });
        // Time for the web server to read it and wait on the stopped server.
        std::this_thread::sleep_for(1000ms);
    }
    const auto began = std::chrono::steady_clock::now();
    // The stop time, and a margin for the process's own end (slow under the sanitizers).
    const int status = process.terminate(kStopTimeout + 3s);
    const auto took = std::chrono::steady_clock::now() - began;
    if (lookUp.joinable())
        lookUp.join();
    ::kill(engine, SIGCONT);
    EXPECT_EQ(status, 0) << "took "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                         << " ms\n"
                         << process.log();
    EXPECT_NE(process.log().find(row.logged), std::string::npos) << process.log();
    EXPECT_NE(process.log().find("has not stopped within 3 s: killed"), std::string::npos)
        << process.log();
}

INSTANTIATE_TEST_SUITE_P(Table, WebServerSilentEngine, ::testing::ValuesIn(kSilentServerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The web server's end ends its Firebird server, and its folder goes; a web server that is
// killed takes its Firebird server with it.
TEST_F(WebServerFileEngine, EndOfTheWebServerEndsItsServer)
{
    int engine = -1;
    std::string root;
    {
        vek::test::WebServerProcess process(served());
        engine = engineOf(process);
        ASSERT_GT(engine, 0);
        root = rootOf(engine);
        ASSERT_TRUE(std::filesystem::exists(root));
    }
    EXPECT_FALSE(running(engine));
    EXPECT_FALSE(std::filesystem::exists(root));

    {
        vek::test::WebServerProcess killed(served());
        engine = engineOf(killed);
        ASSERT_GT(engine, 0);
        root = rootOf(engine);
        ::kill(killed.pid(), SIGKILL);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (running(engine) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(running(engine));
    }
    // The killed one's folder stays until the next web server of the account starts.
    ASSERT_TRUE(std::filesystem::exists(root));
    vek::test::WebServerProcess next(served());
    EXPECT_FALSE(std::filesystem::exists(root));
}

// Two web servers on the same file at once, each with a server, a port and a folder of its
// own, and a program of the test's own on it as well.
TEST_F(WebServerFileEngine, TwoWebServersServeTheSameFile)
{
    vek::test::WebServerProcess first(served());
    vek::test::WebServerProcess second(served());
    EXPECT_TRUE(answersWithin(first, 5000ms));
    EXPECT_TRUE(answersWithin(second, 5000ms));
    EXPECT_NE(rootOf(engineOf(first)), rootOf(engineOf(second)));
    EXPECT_TRUE(tableExists(m_file.path(), "CLIENTES"));
    EXPECT_TRUE(answersWithin(first, 5000ms));
}

} // namespace
