// Who may use which database on the reference web server, tried as a hostile client would
// against the real server on loopback: credentials that are missing, wrong or of an unknown
// user, on a file of the embedded engine and on a database of the loopback Firebird server; a
// database the server is not configured for (nothing is attached: the server's open files show
// it); a host and port of the client's choosing (nothing is connected: a listener sees it).

#include "platform/core/http/HttpClient.h"
#include "server/Access.h"

#include "support/ChildProcesses.h"
#include "support/CountingListener.h"
#include "support/DatabaseFile.h"
#include "support/ServedDatabases.h"
#include "support/ServerAccount.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "Senha-Certa 2026";
constexpr const char* kStatement = "q=select current_user from rdb$database";

using Listener = vek::test::CountingListener;

/// The files a process holds open, by the paths its descriptors lead to.
std::vector<std::string> openFiles(int pid)
{
    std::vector<std::string> files;
    std::error_code failure;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failure)) {
        const auto target = std::filesystem::read_symlink(entry.path(), failure);
        if (!failure)
            files.push_back(target.string());
    }
    return files;
}

using vek::test::childrenOf;

/// True when the process pid, or a process it started (the Firebird server of its database
/// files), holds path open.
bool holds(int pid, const std::string& path)
{
    const std::string canonical = std::filesystem::weakly_canonical(path).string();
    std::vector<int> processes = childrenOf(pid);
    processes.push_back(pid);
    for (const int process : processes) {
        for (const std::string& file : openFiles(process)) {
            if (file == canonical)
                return true;
        }
    }
    return false;
}

bool isErrorPage(const std::string& answer)
{
    return answer.find("<TITLE>VEK.Net</TITLE>") != std::string::npos;
}

class WebServerAccess : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_embedded = new vek::test::DatabaseFile("access-embedded");
        s_server = new vek::test::DatabaseFile("access-server");
        s_unserved = new vek::test::DatabaseFile("access-unserved");
        s_listener = new Listener();
        s_process = new vek::test::WebServerProcess(
            vek::test::ServedDatabases()
                .database(s_embedded->path())
                .database(s_server->serverName())
                .database("tap", "127.0.0.1/" + std::to_string(s_listener->port()) + ":/x.fdb")
                .user("SYSDBA", kPassword)
                .user("CAIXA", "Outra-Senha 1"));
    }
    static void TearDownTestSuite()
    {
        delete s_process;
        delete s_listener;
        delete s_unserved;
        delete s_server;
        delete s_embedded;
    }

    WebServerAccess()
    {
        m_http.setConnectTimeout(5000ms);
        m_http.setTimeout(30000ms);
    }

    std::string post(const std::string& action, const std::vector<std::string>& fields)
    {
        return m_http.post(s_process->url() + "/vek/ivekwebserver.dll/" + action, fields);
    }
    std::string sql(const std::string& db, const std::vector<std::string>& credentials)
    {
        std::vector<std::string> fields = {"z=false", "db=" + db};
        fields.insert(fields.end(), credentials.begin(), credentials.end());
        fields.push_back(kStatement);
        return post("sql", fields);
    }
    std::string login(const std::string& db, const std::vector<std::string>& credentials)
    {
        std::vector<std::string> fields = {"db=" + db};
        fields.insert(fields.end(), credentials.begin(), credentials.end());
        return post("login", fields);
    }

    static vek::test::DatabaseFile* s_embedded;
    static vek::test::DatabaseFile* s_server;
    static vek::test::DatabaseFile* s_unserved;
    static Listener* s_listener;
    static vek::test::WebServerProcess* s_process;
    vek::HttpClient m_http;
};

vek::test::DatabaseFile* WebServerAccess::s_embedded = nullptr;
vek::test::DatabaseFile* WebServerAccess::s_server = nullptr;
vek::test::DatabaseFile* WebServerAccess::s_unserved = nullptr;
Listener* WebServerAccess::s_listener = nullptr;
vek::test::WebServerProcess* WebServerAccess::s_process = nullptr;

struct CredentialCase
{
    const char* name;
    enum { Missing, Empty, WrongPassword, UnknownUser, OtherUsersPassword } kind;
};

const CredentialCase kCredentials[] = {
    {"NoFields", CredentialCase::Missing},
    {"EmptyFields", CredentialCase::Empty},
    {"WrongPassword", CredentialCase::WrongPassword},
    {"UnknownUser", CredentialCase::UnknownUser},
    {"AnotherUsersPassword", CredentialCase::OtherUsersPassword},
};

struct TargetCase
{
    const char* name;
    bool embedded;
};

class RefusedCredentials
    : public WebServerAccess,
      public ::testing::WithParamInterface<std::tuple<TargetCase, CredentialCase>>
{
protected:
    std::string database() const
    {
        return std::get<0>(GetParam()).embedded ? s_embedded->path() : s_server->serverName();
    }
    /// The right user and password of the target.
    std::pair<std::string, std::string> right() const
    {
        if (std::get<0>(GetParam()).embedded)
            return {"SYSDBA", kPassword};
        const auto account = vek::test::serverAccount();
        return {account.user, account.password};
    }
    std::vector<std::string> credentials() const
    {
        const auto [user, password] = right();
        switch (std::get<1>(GetParam()).kind) {
        case CredentialCase::Missing:
            return {};
        case CredentialCase::Empty:
            return {"u=", "p="};
        case CredentialCase::WrongPassword:
            return {"u=" + user, "p=" + password + "x"};
        case CredentialCase::UnknownUser:
            return {"u=NINGUEM", "p=" + password};
        case CredentialCase::OtherUsersPassword:
            return {"u=" + user, "p=Outra-Senha 1"};
        }
        return {};
    }
};

TEST_P(RefusedCredentials, LoginIsFalseAndStatementsGetTheErrorPage)
{
    const auto [user, password] = right();
    // The right credentials work, so that a refusal below is the credentials' doing.
    ASSERT_EQ(login(database(), {"u=" + user, "p=" + password}), "true");
    const std::string rows = sql(database(), {"u=" + user, "p=" + password});
    ASSERT_NE(rows.find("ROW"), std::string::npos) << rows.substr(0, 300);

    EXPECT_EQ(login(database(), credentials()), "false");
    const std::string page = sql(database(), credentials());
    EXPECT_TRUE(isErrorPage(page)) << page.substr(0, 300);
    EXPECT_EQ(page.find("ROW"), std::string::npos) << page;
    EXPECT_EQ(page.find("SYSDBA"), std::string::npos) << page;
    if (std::get<0>(GetParam()).embedded) {
        EXPECT_NE(page.find(vek::server::Access::refusedCredentials()), std::string::npos) << page;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCredentials,
    ::testing::Combine(::testing::Values(TargetCase{"Embedded", true}, TargetCase{"Server", false}),
                       ::testing::ValuesIn(kCredentials)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// An unknown user and a wrong password read the same, so that a client cannot find the
// users' names.
TEST_F(WebServerAccess, UnknownUserAndWrongPasswordLookTheSame)
{
    const std::string unknown = sql(s_embedded->path(), {"u=NINGUEM", "p=x"});
    const std::string wrong = sql(s_embedded->path(), {"u=SYSDBA", "p=x"});
    EXPECT_TRUE(isErrorPage(unknown));
    EXPECT_EQ(unknown, wrong);
}

// A wrong password right after the right one was remembered is refused all the same.
TEST_F(WebServerAccess, WrongPasswordRightAfterTheRightOneIsRefused)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(sql(s_embedded->path(), {"u=SYSDBA", std::string("p=") + kPassword}).find("ROW"),
                  std::string::npos);
        EXPECT_TRUE(isErrorPage(sql(s_embedded->path(), {"u=SYSDBA", "p=Senha-Certa 2025"})));
        EXPECT_EQ(login(s_embedded->path(), {"u=SYSDBA", "p=senha-certa 2026"}), "false");
        EXPECT_EQ(login(s_embedded->path(), {"u=CAIXA", std::string("p=") + kPassword}), "false");
    }
}

// A file the server is not configured for is never attached, whatever the credentials.
TEST_F(WebServerAccess, UnconfiguredFileIsRefusedAndNeverOpened)
{
    // A request to the served file leaves it open in the server (its attachment is kept), so
    // the check of the open files can see a file.
    ASSERT_NE(sql(s_embedded->path(), {"u=SYSDBA", std::string("p=") + kPassword}).find("ROW"),
              std::string::npos);
    ASSERT_TRUE(holds(s_process->pid(), s_embedded->path()));

    const std::string path = s_unserved->path();
    for (const std::string& name : {path, "localhost:" + path, "127.0.0.1:" + path,
                                    path + std::string(1, '\0'), "./" + path, "/" + path}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(login(name, {"u=SYSDBA", std::string("p=") + kPassword}), "false");
        const std::string page = sql(name, {"u=SYSDBA", std::string("p=") + kPassword});
        EXPECT_TRUE(isErrorPage(page)) << page;
        EXPECT_EQ(page.find("ROW"), std::string::npos);
        // A NUL is refused before any database is looked at.
        if (name.find('\0') == std::string::npos) {
            EXPECT_NE(page.find(vek::server::Access::refusedDatabase()), std::string::npos)
                << page;
        }
        // "create shadow" would write wherever the client says: no statement runs at all.
        const std::string shadow =
            post("sql", {"z=false", "db=" + name, "u=SYSDBA", std::string("p=") + kPassword,
                         "q=create shadow 1 '" + vek::test::tempDir() + "/shadow.fdb'"});
        EXPECT_TRUE(isErrorPage(shadow));
    }
    EXPECT_FALSE(holds(s_process->pid(), path));
    EXPECT_FALSE(std::filesystem::exists(vek::test::tempDir() + "/shadow.fdb"));
}

// A host and port in db are the client's: the server connects nowhere for them.
TEST_F(WebServerAccess, AddressOfTheClientIsRefusedWithNoConnection)
{
    const std::string port = std::to_string(s_listener->port());
    for (const std::string& name :
         {"127.0.0.1/" + port + ":/x.fdb", "localhost/" + port + ":/x.fdb",
          "inet://127.0.0.1:" + port + "/x.fdb", "127.0.0.1/" + port + ":" + s_embedded->path()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(login(name, {"u=SYSDBA", std::string("p=") + kPassword}), "false");
        EXPECT_TRUE(isErrorPage(sql(name, {"u=SYSDBA", std::string("p=") + kPassword})));
    }
    EXPECT_EQ(s_listener->connections(500ms), 0);

    // The same address configured by the server's administrator is connected to: the
    // listener does see a server that connects. It closes the connection at once, which ends
    // the login.
    std::string answer;
    std::thread tap([&] { answer = login("tap", {"u=SYSDBA", std::string("p=") + kPassword}); });
    EXPECT_GE(s_listener->connections(10000ms), 1);
    tap.join();
    EXPECT_EQ(answer, "false");
}

TEST_F(WebServerAccess, LogNamesNoPassword)
{
    sql(s_embedded->path(), {"u=SYSDBA", std::string("p=") + kPassword});
    sql(s_embedded->path(), {"u=SYSDBA", "p=Errada-Mesmo 9"});
    std::this_thread::sleep_for(200ms);
    const std::string log = s_process->log();
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    EXPECT_EQ(log.find("Errada-Mesmo"), std::string::npos) << log;
}

} // namespace
