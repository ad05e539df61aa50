// Security cases on the web path: text parameters built to change the statement go through
// the query component to the reference server on a real database and come back as literals,
// the database untouched; passwords never appear in the error log, the server's log, standard
// output or a failure's text; a wrong password for a Firebird server database gets the error
// page, never rows.

#include "faults/ScreenUnderTest.h"

#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "platform/core/base/Exception.h"
#include "platform/core/http/HttpClient.h"
#include "support/DatabaseFile.h"
#include "support/ProxyProcess.h"
#include "support/RowName.h"
#include "support/ServerAccount.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using vek::test::ScreenUnderTest;

// Distinctive strings, so that finding one in a log, page or output means it leaked.
// kDatabaseSecret is the right SYSDBA password where the server is given a user, and a wrong one
// in the server-database test; kProxySecret is wrong wherever it is used.
constexpr const char* kDatabaseSecret = "Senha-Do-Banco-4471";
constexpr const char* kProxySecret = "Senha-Do-Proxy-9032";

// A query component in web-server mode on the reference server, as the screen's are set up.
struct WebQuery
{
    explicit WebQuery(const std::string& url, const std::string& database)
    {
        connection.setUseRegProps(false);
        connection.setDefaultTransaction(&transaction);
        connection.infoMultiTierProps()->setActive(true);
        connection.infoMultiTierProps()->setURL(url);
        connection.setDatabaseName(database);
        connection.setParams({"user_name=SYSDBA", std::string("password=") + kDatabaseSecret});
        // Mode, URL, database and parameters are all set by now, since connecting is what puts
        // them to use.
        connection.setConnected(true);
        transaction.setDefaultDatabase(&connection);
        query.setDatabase(&connection);
        query.setTransaction(&transaction);
    }

    /// Runs sql (one line) with the text parameter "texto" when given; the first row's first
    /// field as text.
    std::string firstValue(const std::string& sql, const std::string* texto = nullptr)
    {
        // One query object serves every call, so the previous result is closed before the
        // statement changes.
        query.close();
        query.setSQL(std::vector<std::string>{sql});
        // The value is bound between setting the statement that names :texto and opening it. The
        // census passes no text and skips this step.
        if (texto)
            query.params().paramByName("texto").setAsString(*texto);
        query.openQuery();
        // "(none)" keeps an answer without rows apart from a row whose first field is empty text.
        return query.recordCount() > 0 ? query.field(0).asString() : std::string("(none)");
    }

    // These three refer to one another. Members are destroyed in reverse order, so the query goes
    // first, then the transaction, then the connection.
    vek::TInfoIBDatabase connection{nullptr};
    vek::TInfoIBTransaction transaction{nullptr};
    vek::TInfoIBQuery query{"Qry_Texto"};
};

// The texts try closing the quote, ending the statement, opening or closing comments,
// concatenating a subquery and breaking lines. One holds :texto and ? itself, which must not be
// taken for parameters inside a value; two hold bytes above 0x7F.
const char* const kHostileTexts[] = {
    "O'Brien",
    "'; delete from clientes; --",
    "x' or '1'='1",
    "a'); drop table pedidos_mestre; --",
    "' || (select first 1 nome_razao from clientes) || '",
    "/* coment\xE1rio */ 1",
    "-- o resto\r\nda linha",
    "\\'; commit; --",
    "';\r\nupdate clientes set cidade = 'X';\r\n--",
    "literal com :texto e ? dentro",
    "\xE9 \" ; ''",
};

TEST(Security, HostileTextParametersComeBackAsTheirLiteralsAndChangeNothing)
{
    vek::test::RecordingMessageSeam boxes;
    const vek::test::DatabaseFile file("security-texts");
    const vek::test::WebServerProcess server(
        vek::test::ServedDatabases().database(file.path()).user("SYSDBA", kDatabaseSecret));
    WebQuery web(server.url(), file.path());
    // One text sums up what the hostile texts aim at: with 2 clients and 5 orders it reads "2 5 "
    // and then the two cities. A delete changes a count, an update changes the cities, and a
    // dropped pedidos_mestre makes the statement itself fail.
    const std::string census = "select cast(count(*) as varchar(20)) || ' ' || "
                               "(select cast(count(*) as varchar(20)) from pedidos_mestre) || ' ' "
                               "|| (select list(cidade, ',') from clientes) from clientes";
    const std::string before = web.firstValue(census);
    // Without a row, before and after would both be "(none)" and the final comparison would prove
    // nothing.
    ASSERT_NE(before, "(none)");

    // Copied into a std::string because firstValue takes a pointer to one.
    for (const std::string text : kHostileTexts) {
        SCOPED_TRACE(text);
        // rdb$database holds exactly one row, so the select returns the parameter once. 200
        // characters is more than the longest text needs, so none is cut.
        EXPECT_EQ(web.firstValue("select cast(:texto as varchar(200)) from rdb$database", &text),
                  text);
    }
    // The streamed message is evaluated only on failure, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(boxes.requests.empty()) << boxes.requests.front().text;
    EXPECT_EQ(web.firstValue(census), before);
}

TEST(Security, WrongPasswordForAServerDatabaseGetsTheErrorPageAndNoRows)
{
    const vek::test::DatabaseFile file("security-password");
    const vek::test::ServerAccount account = vek::test::serverAccount();
    const vek::test::WebServerProcess server(
        vek::test::ServedDatabases().database(file.serverName()));
    vek::HttpClient http;
    http.setConnectTimeout(5000ms);
    http.setTimeout(30000ms);
    const std::string url = server.url() + "/vek/ivekwebserver.dll/sql";
    const std::string select = "q=select codigo, nome_razao from clientes";

    // The control: the right password does get rows, so their absence below is due to the
    // password. z=false keeps the answer readable for the text searches.
    const std::string rows = http.post(url, {"z=false", "db=" + file.serverName(),
                                             "u=" + account.user, "p=" + account.password, select});
    EXPECT_NE(rows.find("<ROW "), std::string::npos) << rows.substr(0, 300);

    // An unrelated password, an empty one, and the right one with a letter too many.
    for (const std::string& wrong :
         {std::string(kDatabaseSecret), std::string(), account.password + "x"}) {
        const std::string page = http.post(
            url, {"z=false", "db=" + file.serverName(), "u=" + account.user, "p=" + wrong, select});
        EXPECT_NE(page.find("<TITLE>VEK.Net</TITLE>"), std::string::npos) << page;
        EXPECT_EQ(page.find("<ROW"), std::string::npos) << page;
        EXPECT_EQ(page.find("ROWDATA"), std::string::npos) << page;
        // Searching for an empty string matches at position 0, so the check would fail on any
        // page.
        if (!wrong.empty()) {
            EXPECT_EQ(page.find(wrong), std::string::npos) << page;
        }
    }
    // A compressed request gets no rows either.
    const std::string compressed =
        http.post(url, {"z=true", "db=" + file.serverName(), "u=" + account.user,
                        "p=" + account.password + "x", select});
    // The error page is looked for as plain text, so it must come uncompressed even though z=true
    // was asked for.
    EXPECT_NE(compressed.find("<TITLE>VEK.Net</TITLE>"), std::string::npos);
    const std::string log = server.log();
    // This also covers the attempts with "x" appended, which contain the right password. It needs
    // an account whose password is not empty.
    EXPECT_EQ(log.find(account.password), std::string::npos) << log;
    EXPECT_EQ(log.find(kDatabaseSecret), std::string::npos) << log;
}

/// Standard output of the process goes to a file while it lives.
class CapturedOutput
{
public:
    // The counter gives each capture in the process its own file.
    CapturedOutput() : m_path(vek::test::tempDir() + "/stdout-" + std::to_string(++s_count))
    {
        // Text still buffered from before belongs to the real output; unflushed, it would land in
        // the file.
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
    }
    // Covers a capture whose text() was not called, or a scope left early.
    ~CapturedOutput() { restore(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Ends the capture: what is printed after this call goes to the real output again.
    std::string text()
    {
        restore();
        return vek::test::readWholeFile(m_path);
    }

private:
    void restore()
    {
        // Already restored, as when the destructor runs after text().
        if (m_saved < 0)
            return;
        // Flushed while the descriptor still points at the file; later, the buffered text would
        // miss the file and reach the real output.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    static inline int s_count = 0;
    std::string m_path;
    int m_saved = -1;
};

struct SecretCase
{
    const char* name;
    bool throughProxy;    ///< the settings name tinyproxy, with the wrong proxy password
    bool missingDatabase; ///< the server cannot open the database: its error page
};

class SecretsNeverShow : public ::testing::TestWithParam<SecretCase>
{
};

TEST_P(SecretsNeverShow, InTheLogTheBoxesTheServersLogOrStandardOutput)
{
    const SecretCase& secret = GetParam();
    const vek::test::DatabaseFile file(std::string("secrets-") + secret.name);
    const std::string database =
        secret.missingDatabase ? vek::test::tempDir() + "/no-such.fdb" : file.path();
    // The database is served, so that a missing one gets Firebird's own error page.
    const vek::test::WebServerProcess server(
        vek::test::ServedDatabases().database(database).user("SYSDBA", kDatabaseSecret));
    // Stays null in the case without a proxy, which the server log below allows for.
    std::unique_ptr<vek::test::ProxyProcess> proxy;
    std::string settings = "[General]\nWebServerActive=1\nURLBase=" + server.url() + "/vek\n";
    if (secret.throughProxy) {
        // The proxy expects another password than the kProxySecret in the settings, so it refuses
        // the screen's requests.
        proxy = std::make_unique<vek::test::ProxyProcess>("vekproxy", "the-right-one");
        settings +=
            "ProxyEnabled=1\nProxyHost=127.0.0.1\nProxyPorta=" + std::to_string(proxy->port()) +
            "\nProxyUsuario=vekproxy\nProxySenha=" + kProxySecret + "\n";
    }
    // Kept outside the block so that the checks run with standard output restored and can print
    // their failures.
    std::string output;
    std::string shown;
    std::string log;
    {
        // Declared before the screen, so that output from its constructor, which connects, is
        // captured too.
        CapturedOutput captured;
        ScreenUnderTest ui(std::string("secrets-") + secret.name, database, "SYSDBA",
                           kDatabaseSecret, settings);
        ui.lookUp("1001");
        EXPECT_FALSE(ui.found());
        for (const auto& box : ui.boxes().requests)
            shown += box.text + "\n";
        log = ui.log();
        output = captured.text();
    }
    // With no box shown, the search for secrets in it would pass on empty text.
    ASSERT_FALSE(shown.empty());
    const std::string serverLog = server.log() + (proxy ? proxy->log() : std::string());
    // Both secrets are searched for in both cases, whichever one the case turns on.
    for (const char* text : {kDatabaseSecret, kProxySecret}) {
        EXPECT_EQ(shown.find(text), std::string::npos) << shown;
        EXPECT_EQ(log.find(text), std::string::npos) << log;
        EXPECT_EQ(serverLog.find(text), std::string::npos) << serverLog;
        EXPECT_EQ(output.find(text), std::string::npos) << output;
    }
    std::printf("%s: box \"%s\"\n", secret.name, shown.c_str());
}

const SecretCase kSecretCases[] = {
    {"ProxyRefusesItsPassword", true, false},
    {"ServerCannotOpenTheDatabase", false, true},
};

INSTANTIATE_TEST_SUITE_P(Table, SecretsNeverShow, ::testing::ValuesIn(kSecretCases),
                         vek::test::byName);

} // namespace
