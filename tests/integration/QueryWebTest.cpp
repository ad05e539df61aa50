/*
 * Opens queries over HTTP and checks what the open leaves behind: rows in the screen's fields,
 * settings copied onto the query, recorded message boxes, or an exception. A test sets the
 * database's name, login parameters and multi-tier settings first, because openQuery takes its
 * request from them. Where real SQL must run, a web server process works on a temporary database
 * file. Where the answer itself is under test, a loopback HTTP handler returns packets built in
 * memory, or broken bodies. Rows kept from an earlier look-up matter: they decide whether a failed
 * request ends in old data or in an exception.
 */
#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "data/PedidosSql.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/text/DateTime.h"

#include "support/DatabaseFile.h"
#include "support/ExpectThrowKind.h"
#include "support/LocalHttpServer.h"
#include "support/NumericOrders.h"
#include "support/ProxyProcess.h"
#include "support/RecordingMessageSeam.h"
#include "support/RowName.h"
#include "support/SqlRows.h"
#include "support/WebScreen.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The query component in web-server mode: the screen's components with the settings the
// settings file would give, against the reference web server over the embedded engine, or
// against a loopback server whose answers a test chooses.

namespace {

using namespace std::chrono_literals;

using vek::EDatabaseError;
using vek::TInfoIBDatabase;
using vek::TInfoIBQuery;
using vek::TInfoIBTransaction;
using vek::test::DatabaseFile;

// Raised when an open ends with neither new rows nor rows kept from before. The part before the
// colon is the query's component name, so the text depends on the screen's query being called
// Qry_Pedidos.
const std::string kMissingData = "Qry_Pedidos: Provedor de dados ou base de dados perdidos";

using Screen = vek::test::WebScreen;

// The reference web server serving file under its path to SYSDBA with password.
vek::test::ServedDatabases servedTo(const DatabaseFile& file, const std::string& password)
{
    // The database is registered under its file path, so a client selects it by passing that same
    // path to setDatabaseName, and its password parameter has to match the one given here.
    return vek::test::ServedDatabases().database(file.path()).user("SYSDBA", password);
}

// The reference web server and a direct look-up of this process on one database file at the
// same time, as a user runs vek-webserver and the host in direct mode on the demo database: the
// server keeps its attachment between requests, and both engines share the file.
TEST(OneFileTwoPrograms, TheServerAndADirectLookUpBothFindTheOrder)
{
    // The file is declared before the server and the screens, so it is destroyed last, after
    // everything that holds it open.
    const DatabaseFile file("one-file-two-programs");
    const vek::test::WebServerProcess server(servedTo(file, "x"));
    vek::test::RecordingMessageSeam boxes;
    Screen web;
    web.database.setDatabaseName(file.path());
    web.database.setParams({"user_name=SYSDBA", "password=x"});
    web.database.infoMultiTierProps()->setURL(server.url());
    Screen direct;
    // Inactive multi-tier settings send this screen down the direct path although it is otherwise
    // set up like the web one. The password x was given to the web server only, so it is left
    // empty here.
    direct.database.infoMultiTierProps()->setActive(false);
    direct.database.setDatabaseName(file.path());
    direct.database.setParams({"user_name=SYSDBA", "password="});

    // The order matters: the web look-up comes first, so the server already holds the file when
    // the direct screen connects. The second web look-up then shows that the direct connection has
    // not shut the server out.
    web.database.setConnected(true);
    web.lookUp(1001);
    ASSERT_EQ(web.query.recordCount(), 1);
    direct.database.setConnected(true);
    direct.lookUp(1001);
    ASSERT_EQ(direct.query.recordCount(), 1);
    EXPECT_EQ(direct.nome->asString(), "Padaria S\xE3o Jo\xE3o Ltda");
    web.lookUp(1002);
    ASSERT_EQ(web.query.recordCount(), 1);
    EXPECT_EQ(web.codCliente->asInteger(), 2);
    EXPECT_TRUE(boxes.requests.empty());
}

// One combination of packet encoding, which is an option of the server process, and compression,
// which the client asks for. The name becomes the test's suffix.
struct ServerCase
{
    const char* name;
    const char* encoding;
    bool compressed;
};

// The full cross of two encodings and two compression settings, since either can break reading the
// packet independently of the other.
const ServerCase kServerCases[] = {
    {"XmlPlain", "xml", false},
    {"XmlCompressed", "xml", true},
    {"BinaryPlain", "binary", false},
    {"BinaryCompressed", "binary", true},
};

class WebQuery : public ::testing::TestWithParam<ServerCase>
{
protected:
    void SetUp() override
    {
        m_file = std::make_unique<DatabaseFile>("webquery");
        // The encoding is fixed when the process starts, so a case needs a server of its own, and
        // it must be running before its URL is handed to the screen.
        m_server = std::make_unique<vek::test::WebServerProcess>(
            servedTo(*m_file, "x"), std::vector<std::string>{"--encoding", GetParam().encoding});
        m_screen.database.setDatabaseName(m_file->path());
        m_screen.database.setParams({"user_name=SYSDBA", "password=x"});
        m_screen.database.infoMultiTierProps()->setURL(m_server->url());
        m_screen.database.infoMultiTierProps()->setCompressed(GetParam().compressed);
    }

    // Members are destroyed in reverse order: the screen goes first, while its server still runs,
    // then the server, and the database file last.
    std::unique_ptr<DatabaseFile> m_file;
    std::unique_ptr<vek::test::WebServerProcess> m_server;
    vek::test::RecordingMessageSeam m_boxes;
    Screen m_screen;
};

TEST_P(WebQuery, LookUpReadsTheSixFieldsFromTheServer)
{
    m_screen.database.setConnected(true);
    m_screen.lookUp(1001);
    TInfoIBQuery& query = m_screen.query;
    ASSERT_TRUE(query.active());
    EXPECT_EQ(query.recordCount(), 1);
    EXPECT_EQ(m_screen.pedido->asInteger(), 1001);
    EXPECT_EQ(m_screen.data->asDateTime(), vek::encodeDate(2026, 12, 1));
    EXPECT_EQ(m_screen.codCliente->asInteger(), 1);
    // Text is compared byte for byte in a single-byte encoding, where \xE3 is one character. An
    // answer left in UTF-8 would hold two bytes there and fail.
    EXPECT_EQ(m_screen.nome->asString(), "Padaria S\xE3o Jo\xE3o Ltda");
    EXPECT_EQ(m_screen.cidade->asString(), "Ribeir\xE3o Preto");
    EXPECT_NEAR(m_screen.total->asFloat(), 195.36, 1e-9);
    // Comparing addresses shows that the open filled the field object the screen already held
    // instead of creating another, so field pointers taken before the open remain usable.
    EXPECT_EQ(&query.fieldByName("TOTAL"), m_screen.total);
    // The web path copied the settings and never started a transaction.
    EXPECT_EQ(query.url(), m_server->url());
    EXPECT_EQ(query.dataBaseName(), m_file->path());
    EXPECT_EQ(query.user(), "SYSDBA");
    EXPECT_EQ(query.password(), "x");
    EXPECT_EQ(query.compressed(), GetParam().compressed);
    EXPECT_FALSE(m_screen.transaction.inTransaction());
    EXPECT_TRUE(m_boxes.requests.empty());

    m_screen.lookUp(1011); // an order without product lines: no row, no box
    EXPECT_TRUE(query.active());
    // An empty result is still a result: the query is open with zero rows. Without any data the
    // open would have thrown the missing-data error instead.
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_TRUE(m_boxes.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, WebQuery, ::testing::ValuesIn(kServerCases), vek::test::byName);

// Error pages come on the plain path only.
class WebQueryErrorPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_file = std::make_unique<DatabaseFile>("weberror");
        m_server = std::make_unique<vek::test::WebServerProcess>(servedTo(*m_file, "x"));
        m_screen.database.setDatabaseName(m_file->path());
        m_screen.database.setParams({"user_name=SYSDBA", "password=x"});
        m_screen.database.infoMultiTierProps()->setURL(m_server->url());
    }

    // Puts an unknown column into the select list. The trailing comma keeps the rest of the list
    // well formed, so the server's complaint is about the column; Firebird folds unquoted names to
    // upper case, hence CIDADEZINHA in the box.
    void breakTheStatement() { m_screen.query.sql().setLine(5, "clientes.cidadezinha,"); }

    std::unique_ptr<DatabaseFile> m_file;
    std::unique_ptr<vek::test::WebServerProcess> m_server;
    vek::test::RecordingMessageSeam m_boxes;
    Screen m_screen;
};

TEST_F(WebQueryErrorPage, FirstLookUpShowsTheServersBoxThenFailsForMissingData)
{
    // The statement is broken before any look-up has succeeded, so no earlier rows exist to fall
    // back on and the box is followed by an exception.
    breakTheStatement();
    EXPECT_THROW_KIND(m_screen.lookUp(1001), EDatabaseError, kMissingData);
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_NE(m_boxes.requests[0].text.find("CIDADEZINHA"), std::string::npos)
        << m_boxes.requests[0].text;
    EXPECT_FALSE(m_screen.query.active());
}

TEST_F(WebQueryErrorPage, LaterLookUpShowsTheBoxThenThePreviousRows)
{
    // This good look-up supplies the rows that survive the close before the next one.
    m_screen.lookUp(1002);
    ASSERT_EQ(m_screen.pedido->asInteger(), 1002);
    breakTheStatement();
    // No exception is expected here. The box is the only sign of failure, because the query ends
    // up active with one row, the one of order 1002 and not of the requested 1003.
    m_screen.lookUp(1003);
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_TRUE(m_screen.query.active());
    EXPECT_EQ(m_screen.query.recordCount(), 1);
    EXPECT_EQ(m_screen.pedido->asInteger(), 1002);
    EXPECT_EQ(m_screen.cidade->asString(), "S\xE3o Paulo");
}

// The twelve settings are copied before the request, over what the query's own definition
// gave; the request then fails (nothing listens there) and the failure propagates.
TEST(WebQuerySettings, AreCopiedFromTheDatabaseOverTheQuerysOwn)
{
    vek::test::RecordingMessageSeam boxes;
    Screen screen;
    screen.database.setDatabaseName("srv:/dados/base.gdb");
    // The parameters come in reverse order and with an upper-case key, so neither order nor case
    // may matter. The value ana=maria must be split at the first equals sign only. The password
    // literal is cut after \xEA because a hex escape swallows the hex digits that follow, and d is
    // one.
    screen.database.setParams({"password=segr\xEA"
                               "do",
                               "USER_NAME=ana=maria"});
    vek::TInfoMultiTierProps& settings = *screen.database.infoMultiTierProps();
    settings.setURL("http://127.0.0.1:9/vek");
    settings.setWebServer("modulo.dll");
    settings.setAltWebServer("modulo.exe");
    settings.setProxyHost("127.0.0.1");
    settings.setProxyPass("senha-proxy");
    settings.setProxyPort(9);
    settings.setProxyUser("proxy-user");
    settings.setUseProxy(true);
    settings.setCompressed(true);
    TInfoIBQuery& query = screen.query;
    // These values differ from the database's on purpose: the later checks for modulo.dll and
    // ana=maria pass only if the copy overwrites what the query already had.
    query.setWebServer("outro.dll");
    query.setUser("outro");
    // Short limits bound the time the test can spend on a request that is bound to fail.
    query.setRequestLimits(2000ms, 5s);
    query.params()[0].setAsInteger(1);
    EXPECT_THROW(query.openQuery(), vek::EHttpError);
    EXPECT_EQ(query.url(), "http://127.0.0.1:9/vek");
    EXPECT_EQ(query.dataBaseName(), "srv:/dados/base.gdb");
    EXPECT_EQ(query.webServer(), "modulo.dll");
    EXPECT_EQ(query.altWebServer(), "modulo.exe");
    EXPECT_EQ(query.user(), "ana=maria");
    EXPECT_EQ(query.password(), "segr\xEA"
                                "do");
    EXPECT_EQ(query.proxyHost(), "127.0.0.1");
    EXPECT_EQ(query.proxyPass(), "senha-proxy");
    EXPECT_EQ(query.proxyPort(), 9);
    EXPECT_EQ(query.proxyUser(), "proxy-user");
    EXPECT_TRUE(query.useProxy());
    EXPECT_TRUE(query.compressed());
    EXPECT_FALSE(query.active());
    EXPECT_TRUE(boxes.requests.empty());
    // The web path left the database's connected state alone.
    EXPECT_FALSE(screen.database.connected());
}

// A company database with NUMERIC prices and DECIMAL quantities, through the web server.
TEST(WebQueryNumeric, NumericTotalAndDecimalQuantityReadRight)
{
    DatabaseFile file("webnumeric", DatabaseFile::Empty);
    // The tables get a call of their own before the rows, since Firebird lets a new table be used
    // only after the transaction that created it has committed.
    vek::test::executeAsOwner(file.path(), vek::test::kNumericOrderTables);
    vek::test::executeAsOwner(file.path(), vek::test::kNumericOrderRows);
    for (const char* encoding : {"xml", "binary"}) {
        for (const bool compressed : {false, true}) {
            // Names the combination in a failure message. A failed ASSERT inside the loop ends the
            // whole test, so the combinations after it do not run.
            SCOPED_TRACE(std::string(encoding) + (compressed ? " compressed" : " plain"));
            vek::test::WebServerProcess server(servedTo(file, "x"), {"--encoding", encoding});
            vek::test::RecordingMessageSeam boxes;
            Screen screen;
            screen.database.setDatabaseName(file.path());
            screen.database.setParams({"user_name=SYSDBA", "password=x"});
            screen.database.infoMultiTierProps()->setURL(server.url());
            screen.database.infoMultiTierProps()->setCompressed(compressed);
            screen.lookUp(77);
            ASSERT_EQ(screen.query.recordCount(), 1);
            // The sum over the order's two lines: 1.3333 * 3.0 = 3.9999 and 2.5 * 10.1 = 25.25,
            // together 29.2499. Four decimals show that the scale of the numbers survives the
            // packet.
            EXPECT_DOUBLE_EQ(screen.total->asFloat(), 29.2499);
            EXPECT_EQ(screen.codCliente->asInteger(), 7);
            EXPECT_EQ(screen.cidade->asString(), "Macei\xF3");

            TInfoIBQuery items("Qry_Itens");
            // No transaction is assigned: the web path opens the query without one.
            items.setDatabase(&screen.database);
            items.setSQL(std::vector<std::string>{
                "select quantidade, valor_unitario from pedidos_produtos order by quantidade"});
            auto& quantity = items.addFloatField("QUANTIDADE");
            auto& price = items.addFloatField("VALOR_UNITARIO");
            items.openQuery();
            ASSERT_EQ(items.recordCount(), 2);
            EXPECT_DOUBLE_EQ(quantity.asFloat(), 1.3333);
            EXPECT_DOUBLE_EQ(price.asFloat(), 3.0);
            EXPECT_TRUE(boxes.requests.empty());
        }
    }
}

// A loopback server that records the requests and answers the login and the statement as a
// test says.
class WebQueryRequests : public ::testing::Test
{
protected:
    // What the handler saw of one request. The Via header tells whether a proxy passed it on; it
    // is empty for a direct request.
    struct Received
    {
        std::string path;
        std::string body;
        std::string via;
    };

    void SetUp() override
    {
        // The packet has the six columns the screen's persistent fields bind to. Row values follow
        // the order of the field list, with integers given as 64-bit values even for ftInteger.
        vek::DataPacket packet;
        packet.fields = {
            {"PEDIDO", vek::ftInteger, 0, 0, 0},      {"DATA", vek::ftDate, 0, 0, 0},
            {"COD_CLIENTE", vek::ftInteger, 0, 0, 0}, {"NOME_RAZAO", vek::ftString, 50, 0, 0},
            {"CIDADE", vek::ftString, 30, 0, 0},      {"TOTAL", vek::ftFloat, 0, 0, 0}};
        packet.rows.push_back({std::int64_t{1001}, vek::encodeDate(2026, 12, 1), std::int64_t{1},
                               std::string("Padaria"), std::string("Ribeir\xE3o Preto"), 195.36});
        m_packet = vek::writePacket(packet, vek::PacketEncoding::Xml);
        // The pattern matches any path, so login and statement reach the same handler and are told
        // apart by the path's ending.
        m_http.server().Post(
            ".*", [this](const httplib::Request& request, httplib::Response& response) {
                // The handler runs on the HTTP server's thread while the test reads the list on
                // its own, so both take the lock.
                std::lock_guard lock(m_mutex);
                m_received.push_back({request.path, request.body, request.get_header_value("Via")});
                // The length test must come first: for a path shorter than the six characters of
                // /login, such as /sql with four, size() - 6 would wrap around and compare would
                // throw.
                const bool login = request.path.size() >= 6 &&
                                   request.path.compare(request.path.size() - 6, 6, "/login") == 0;
                response.set_content(login ? m_loginAnswer : m_packet, "text/html");
            });
        m_http.start();
        m_screen.database.setDatabaseName("server:/dados/base.gdb");
        // The blank and the byte \xE9, like the colon, slashes and dot in the database name, are
        // there to exercise form encoding: they must arrive as +, %E9, %3A, %2F and %2E.
        m_screen.database.setParams({"user_name=ana maria", "password=s\xE9nha"});
        m_screen.database.infoMultiTierProps()->setURL(m_http.url());
        m_screen.database.setAlwaysConnected(true);
    }

    std::vector<Received> received()
    {
        // Returns a copy made under the lock, so a test can index it freely afterwards.
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    vek::test::LocalHttpServer m_http;
    std::mutex m_mutex;
    std::vector<Received> m_received;
    // The body that counts as an accepted login. A test that wants a refusal changes it before its
    // first request, since the handler reads it when answering.
    std::string m_loginAnswer = "true";
    std::string m_packet;
    vek::test::RecordingMessageSeam m_boxes;
    Screen m_screen;
};

TEST_F(WebQueryRequests, RefusedLoginStillSendsTheStatementWithTheSameCredentials)
{
    m_loginAnswer = "false";
    m_screen.database.setConnected(true);
    EXPECT_FALSE(m_screen.database.connected());
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    // The refused login leaves the database disconnected, yet the query sends its statement
    // anyway. Exactly two requests in total show that the login is not tried again.
    m_screen.lookUp(1001);
    EXPECT_EQ(m_screen.query.recordCount(), 1);
    const auto requests = received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/ivekwebserver.dll/login");
    EXPECT_EQ(requests[0].body, "db=server%3A%2Fdados%2Fbase%2Egdb&u=ana+maria&p=s%E9nha&");
    EXPECT_EQ(requests[1].path, "/ivekwebserver.dll/sql");
    const std::string& body = requests[1].body;
    // rfind with position 0 tests for a prefix. z carries the compression setting, and q the
    // statement with the parameter already written into it as text: %3D+1001%29 in the next check
    // is "= 1001)".
    EXPECT_EQ(
        body.rfind("z=false&db=server%3A%2Fdados%2Fbase%2Egdb&u=ana+maria&p=s%E9nha&q=select+", 0),
        0u)
        << body;
    // The statement's text ends with its last line break: "5" and two blanks.
    EXPECT_NE(body.find("%3D+1001%29++group+by+1%2C+2%2C+3%2C+4%2C+5++&"), std::string::npos)
        << body;
    EXPECT_EQ(body.substr(body.size() - 4), "5++&");
    // The database still counts as not logged in.
    EXPECT_FALSE(m_screen.database.connected());
}

TEST_F(WebQueryRequests, ProxyCarriesTheStatementButNotTheLogin)
{
    vek::test::ProxyProcess proxy("vek", "proxy-secret");
    vek::TInfoMultiTierProps& settings = *m_screen.database.infoMultiTierProps();
    // The proxy is configured before connecting, so the login had these settings at hand and still
    // went straight to the server.
    settings.setUseProxy(true);
    settings.setProxyHost("127.0.0.1");
    settings.setProxyPort(proxy.port());
    settings.setProxyUser("vek");
    settings.setProxyPass("proxy-secret");
    m_screen.database.setConnected(true);
    ASSERT_TRUE(m_screen.database.connected());
    m_screen.lookUp(1001);
    EXPECT_EQ(m_screen.query.recordCount(), 1);
    EXPECT_EQ(m_screen.query.useProxy(), true);
    EXPECT_EQ(m_screen.query.proxyPort(), proxy.port());
    const auto requests = received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/ivekwebserver.dll/login");
    EXPECT_EQ(requests[0].via, "");
    EXPECT_EQ(requests[1].path, "/ivekwebserver.dll/sql");
    // tinyproxy adds its name to the Via header of what it forwards. The proxy's own log then
    // confirms the same from the other side: the statement is in it, the login is not.
    EXPECT_NE(requests[1].via.find("tinyproxy"), std::string::npos) << requests[1].via;
    EXPECT_NE(proxy.log().find("/ivekwebserver.dll/sql"), std::string::npos);
    EXPECT_EQ(proxy.log().find("/ivekwebserver.dll/login"), std::string::npos);
}

// Step 4 of OpenQuery after each outcome of the web path, with the previous look-up's rows kept
// by the close before it (or none kept, on a first look-up).
struct OutcomeCase
{
    const char* name;
    const char* sql; ///< the statement of the second look-up; empty: the screen's
    bool compressed;
    int status;         ///< of the second answer
    std::string answer; ///< the second answer's body; "PACKET" the packet of order 1002
    bool first;         ///< the look-up is the first: nothing is kept
    const char* kind;   ///< the failure's kind, empty when none
    std::string message;
    int boxes;
    int pedido; ///< the row the query is open on afterwards; 0 when closed
};

// Sent with status 200, so only the body marks it as an error page. It causes a box, not an HTTP
// failure.
const std::string kPage = "<HTML><HEAD><TITLE>VEK.Net</TITLE></HEAD><BODY><p align=center><strong>"
                          "<font face=Arial color=#990000 size=6>falhou</font></strong></p></BODY>"
                          "</HTML>";

// The pairs to compare: an empty answer to a select drops the kept rows and throws, while the same
// answer to an update leaves order 1001 open. An error page also falls back on kept rows, but an
// unreadable packet does not: it shows a box and then throws. HTTP and inflate failures throw
// without a box, and the query stays closed.
const OutcomeCase kOutcomes[] = {
    {"RowsLoaded", "", false, 200, "PACKET", false, "", "", 0, 1002},
    {"CompressedRowsLoaded", "", true, 200, "PACKET", false, "", "", 0, 1002},
    {"PlainAnswerEmpty", "", false, 200, "", false, "EDatabaseError", kMissingData, 0, 0},
    {"NotASelectKeepsThePreviousRows", "update clientes set cidade = 'x'", false, 200, "", false,
     "", "", 0, 1001},
    {"NotASelectWithNothingKept", "update clientes set cidade = 'x'", false, 200, "", true,
     "EDatabaseError", kMissingData, 0, 0},
    {"ErrorPageKeepsThePreviousRows", "", false, 200, kPage, false, "", "", 1, 1001},
    {"ErrorPageWithNothingKept", "", false, 200, kPage, true, "EDatabaseError", kMissingData, 1, 0},
    {"UnreadablePacketFailsAgainOnTheOpen", "", false, 200, "<garbage", false, "EDatabaseError", "",
     1, 0},
    {"HttpErrorPropagates", "", false, 500, "", false, "EHttpError", "", 0, 0},
    {"CompressedAnswerNotInflatable", "", true, 200, "not zlib", false, "EZlibError", "", 0, 0},
};

class WebQueryOutcomes : public ::testing::TestWithParam<OutcomeCase>
{
protected:
    void SetUp() override
    {
        m_http.server().Post(
            ".*", [this](const httplib::Request& request, httplib::Response& response) {
                std::lock_guard lock(m_mutex);
                ++m_requests;
                // True for the preparatory look-up, which is answered with order 1001 whatever the
                // case says. When the case's own first flag is set there is no such look-up, so
                // request number one already gets the answer under test.
                const bool first = m_requests == 1 && !GetParam().first;
                const OutcomeCase& row = GetParam();
                const bool zipped = request.body.rfind("z=true", 0) == 0;
                std::string body =
                    first || row.answer == "PACKET" ? packetOf(first ? 1001 : 1002) : row.answer;
                // Only packets are deflated, and only if the request asked for it with z=true. The
                // body "not zlib" goes out as it is, so that inflating it fails.
                if (zipped && (first || row.answer == "PACKET"))
                    body = vek::deflateZlib(body);
                response.status = first ? 200 : row.status;
                response.set_content(body, "text/html");
            });
        m_http.start();
        // The database is not connected in these tests, so no login request is sent and the
        // request counter counts statements only.
        m_screen.database.setDatabaseName("base");
        m_screen.database.infoMultiTierProps()->setURL(m_http.url());
        m_screen.query.setRequestLimits(5000ms, 30s);
    }

    static std::string packetOf(int order)
    {
        vek::DataPacket packet;
        packet.fields = {
            {"PEDIDO", vek::ftInteger, 0, 0, 0},      {"DATA", vek::ftDate, 0, 0, 0},
            {"COD_CLIENTE", vek::ftInteger, 0, 0, 0}, {"NOME_RAZAO", vek::ftString, 50, 0, 0},
            {"CIDADE", vek::ftString, 30, 0, 0},      {"TOTAL", vek::ftFloat, 0, 0, 0}};
        packet.rows.push_back({std::int64_t{order}, vek::encodeDate(2026, 12, 1), std::int64_t{1},
                               std::string("Cliente"), std::string("Cidade"), 10.5});
        // Binary here, XML in the other loopback fixture; the query is not told in either which
        // encoding to expect.
        return vek::writePacket(packet, vek::PacketEncoding::Binary);
    }

    vek::test::LocalHttpServer m_http;
    std::mutex m_mutex;
    int m_requests = 0;
    vek::test::RecordingMessageSeam m_boxes;
    Screen m_screen;
};

TEST_P(WebQueryOutcomes, StepFourEndsAsTheTableSays)
{
    const OutcomeCase& row = GetParam();
    if (!row.first) {
        m_screen.lookUp(1001);
        ASSERT_EQ(m_screen.pedido->asInteger(), 1001);
    }
    // Set after the preparatory look-up, which therefore runs uncompressed. The next openQuery
    // copies the new value from the database.
    m_screen.database.infoMultiTierProps()->setCompressed(row.compressed);
    if (*row.sql)
        m_screen.query.setSQL(std::vector<std::string>{row.sql});
    std::string kind;
    std::string message;
    try {
        m_screen.query.close();
        // The update statement has no xpedido parameter, so the parameter is looked for before it
        // is set.
        if (m_screen.query.params().findParam("xpedido"))
            m_screen.query.params().paramByName("xpedido").setAsInteger(1002);
        m_screen.query.openQuery();
    } catch (const vek::Exception& failure) {
        // The table holds the exception's class name as text, so kinds can be compared without a
        // catch clause for each. Both strings stay empty when nothing is thrown.
        kind = failure.className();
        message = failure.what();
    }
    EXPECT_EQ(kind, row.kind) << message;
    if (!row.message.empty()) {
        EXPECT_EQ(message, row.message);
    }
    EXPECT_EQ(static_cast<int>(m_boxes.requests.size()), row.boxes);
    // Applies to the unreadable packet: its row names a kind but no message, so the exception's
    // text is checked against the start of the box's text instead.
    if (row.boxes > 0 && kind == "EDatabaseError" && row.message.empty()) {
        // The load error the box showed is the one the open raised.
        EXPECT_EQ(m_boxes.requests[0].text.rfind(message, 0), 0u) << m_boxes.requests[0].text;
    }
    // Zero stands for a closed query. Otherwise the order number tells which rows it is open on:
    // 1002 for the new answer, 1001 for the kept ones.
    if (row.pedido == 0) {
        EXPECT_FALSE(m_screen.query.active());
    } else {
        ASSERT_TRUE(m_screen.query.active());
        EXPECT_EQ(m_screen.pedido->asInteger(), row.pedido);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WebQueryOutcomes, ::testing::ValuesIn(kOutcomes),
                         vek::test::byName);

} // namespace
