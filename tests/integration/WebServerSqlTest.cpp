/*
 * Sends SQL statements over HTTP to a server process started for the test and checks what arrives
 * at the client. Fixture tests drive one data set, which turns answers into rows, while recording
 * seams collect the message boxes and wait windows it would have shown. Failures take two routes:
 * an error the server reports ends as a recorded message box, whereas a failed connection or a
 * proxy's refusal is thrown as an EHttpError. The type and block tests skip the data set and post
 * raw form fields, so that they can look at the answer's bytes and packet. The last test needs no
 * server and checks the error page alone.
 */
#include "data/VEKAppDataSet.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/http/HttpClient.h"
#include "platform/core/text/DateTime.h"
#include "server/ErrorPage.h"

#include "support/DatabaseFile.h"
#include "support/ExpectThrowKind.h"
#include "support/ProxyProcess.h"
#include "support/RecordingMessageSeam.h"
#include "support/RecordingWaitSeam.h"
#include "support/RowName.h"
#include "support/SqlRows.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The web result set through the real HTTP path against vek-webserver on 127.0.0.1 over the
// embedded engine. The embedded engine opens a database file for one process at a time: every
// direct read happens before the server starts, or after it stops.

namespace {

using namespace std::chrono_literals;

using vek::TVEKAppDataSet;
using vek::test::DatabaseFile;
using vek::test::Row;

// The space matters: in a form body it has to be encoded, so a login with this password also
// exercises the encoding. The log test searches for its first word separately for the same reason.
constexpr const char* kPassword = "Segredo-do-Banco 42";
constexpr const char* kProxyUser = "vekproxy";
constexpr const char* kProxyPassword = "Proxy-Senha-77";

// The CR LF line breaks are part of the statement and travel encoded in the request. Column names
// and their order have to stay in step with kLookUpAsText and rowsOf, which produce the two sides
// of the comparison.
const std::string kLookUp =
    "select\r\npedidos_mestre.pedido,\r\npedidos_mestre.data,\r\npedidos_mestre.cod_cliente,\r\n"
    "clientes.nome_razao,\r\nclientes.cidade,\r\n"
    "sum(pedidos_produtos.quantidade * pedidos_produtos.valor_unitario) as total\r\n\r\n"
    "from pedidos_mestre, pedidos_produtos, clientes\r\nwhere\r\n"
    "(pedidos_mestre.pedido = pedidos_produtos.cod_pedido) and\r\n"
    "(pedidos_mestre.cod_cliente = clientes.codigo)\r\n"
    "group by 1, 2, 3, 4, 5\r\norder by 1\r\n";

// The same rows as text, read directly.
const std::string kLookUpAsText =
    "select cast(pm.pedido as varchar(12)), cast(pm.data as varchar(10)),"
    " cast(pm.cod_cliente as varchar(12)), c.nome_razao, c.cidade,"
    " cast(cast(sum(pp.quantidade * pp.valor_unitario) as numeric(18, 4)) as varchar(30))"
    " from pedidos_mestre pm, pedidos_produtos pp, clientes c"
    " where pm.pedido = pp.cod_pedido and pm.cod_cliente = c.codigo"
    " group by pm.pedido, pm.data, pm.cod_cliente, c.nome_razao, c.cidade order by 1";

// Runs one select in its own connection and transaction and returns the rows as text. Engine
// errors are not caught here; the failing-statement test relies on that to obtain Firebird's own
// message. Both objects are gone on return, so the server can be started afterwards. The
// transaction is declared after the database and is therefore destroyed before it.
std::vector<Row> readDirectly(const std::string& path, const std::string& sql)
{
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName(path);
    // With the WIN1252 character set text comes back one byte per character, so an accented name
    // compares equal to the bytes the data set returns.
    database.setParams({"user_name=SYSDBA", "lc_ctype=WIN1252"});
    database.setConnected(true);
    vek::TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.startTransaction();
    auto rows = vek::test::selectRows(database, transaction, sql);
    transaction.commit();
    return rows;
}

// Prepares a database before a server is started on it. Statements run in the order given, and the
// first one that throws ends the run with the earlier ones already committed.
void executeDirectly(const std::string& path, const std::vector<std::string>& statements)
{
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName(path);
    database.setParams({"user_name=SYSDBA", "lc_ctype=WIN1252"});
    database.setConnected(true);
    vek::TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    for (const std::string& sql : statements) {
        // One transaction per statement: Firebird lets a statement use a new table only after the
        // create has been committed, so a create followed by an insert would fail in a shared
        // transaction.
        transaction.startTransaction();
        vek::test::executeSql(database, transaction, sql);
        transaction.commit();
    }
}

// Gives the form Firebird uses when it casts a date to varchar(10), for example 2024-03-15, with
// month and day padded to two digits. Ten characters and the terminator fit the buffer of 16.
std::string dateText(vek::TDateTime value)
{
    const vek::DateParts parts = vek::decodeDate(value);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return text;
}

// The data set's current rows in the direct read's text form.
std::vector<Row> rowsOf(TVEKAppDataSet& data)
{
    std::vector<Row> rows;
    // Rewinds first, so the result does not depend on where the cursor stood; afterwards the data
    // set is left at its end.
    for (data.first(); !data.eof(); data.next()) {
        char total[40];
        // Four decimals match the numeric(18, 4) cast in kLookUpAsText: a total of 12.5 becomes
        // 12.5000 on both sides.
        std::snprintf(total, sizeof total, "%.4f", data.fieldByName("TOTAL").asFloat());
        // The columns go in the order of kLookUpAsText's select list, because rows are compared
        // position by position.
        rows.push_back({std::to_string(data.fieldByName("PEDIDO").asInteger()),
                        dateText(data.fieldByName("DATA").asDateTime()),
                        std::to_string(data.fieldByName("COD_CLIENTE").asInteger()),
                        data.fieldByName("NOME_RAZAO").asString(),
                        data.fieldByName("CIDADE").asString(), std::string(total)});
    }
    return rows;
}

// The server serves the test's file under its path, to SYSDBA with kPassword.
vek::test::ServedDatabases served(const DatabaseFile& file)
{
    return vek::test::ServedDatabases().database(file.path()).user("SYSDBA", kPassword);
}

// Holds a database file, a server that is started on demand and a data set pointed at it. A test
// does its direct reads first, then calls startServer, then opens statements through m_data.
class ReferenceServer : public ::testing::Test
{
protected:
    // Has to run before m_data is opened or the log is read, since m_server is null until then. It
    // is not done in SetUp because some tests must read the file first and others need their own
    // command line arguments.
    void startServer(const std::vector<std::string>& arguments = {})
    {
        m_server = std::make_unique<vek::test::WebServerProcess>(served(m_file), arguments);
        m_data.setURL(m_server->url() + "/vek");
        // The same path is registered with the server through served(), so the database name the
        // client sends is one the server knows.
        m_data.setDataBaseName(m_file.path());
        m_data.setUser("SYSDBA");
        m_data.setPassword(kPassword);
        m_data.setRequestLimits(5000ms, 60s);
    }

    // Polls until the log has at least the given number of lines, since a line may appear a little
    // after the client has its answer. It gives up after 500 pauses of 10 ms, about 5 s, and
    // returns what is there, leaving the failure to the caller's own checks.
    std::string waitForLog(std::size_t lines)
    {
        std::string log = m_server->log();
        for (int i = 0;
             i < 500 && static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) < lines;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            log = m_server->log();
        }
        return log;
    }

    // Members are destroyed in reverse order: the data set goes before the seams, and the server
    // goes before the file it serves. Keep this order when adding members.
    DatabaseFile m_file{"websql"};
    std::unique_ptr<vek::test::WebServerProcess> m_server;
    vek::test::RecordingMessageSeam m_boxes;
    vek::test::RecordingWaitSeam m_wait;
    TVEKAppDataSet m_data{"Qry_Pedidos"};
};

// One combination of packet encoding and compression, shared by the select tests and the column
// type tests.
struct SelectCase
{
    const char* name;
    // Passed to the server's --encoding option, so it is fixed for a server's lifetime.
    const char* encoding;
    // Chosen by the client in each request, through setCompressed or the z field.
    bool compressed;
};

const SelectCase kSelects[] = {
    {"PlainXml", "xml", false},
    {"CompressedXml", "xml", true},
    {"PlainBinary", "binary", false},
    {"CompressedBinary", "binary", true},
};

// The base is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ReferenceServerSelects : public ReferenceServer,
                               public ::testing::WithParamInterface<SelectCase>
{
};

TEST_P(ReferenceServerSelects, GiveTheRowsOfADirectRead)
{
    // Must stay ahead of startServer, because the server process then holds the file.
    const std::vector<Row> direct = readDirectly(m_file.path(), kLookUpAsText);
    // Guards the comparison below: two empty results would be equal and prove nothing.
    ASSERT_GE(direct.size(), 3u);
    startServer({"--encoding", GetParam().encoding});
    m_data.setCompressed(GetParam().compressed);
    m_data.openFromWebServer(kLookUp, true);
    // The text on the right is evaluated only when the check fails, and then there is at least one
    // request, so index 0 exists.
    EXPECT_TRUE(m_boxes.requests.empty()) << m_boxes.requests[0].text;
    ASSERT_TRUE(m_data.active());
    EXPECT_EQ(m_data.recordCount(), static_cast<int>(direct.size()));
    // The comparison depends on row order. The direct read sorts the order number as text, the web
    // select sorts it as a number, and the two agree only while the numbers have equally many
    // digits: as text, 999 would come after 1002.
    EXPECT_EQ(rowsOf(m_data), direct);
    // The second argument true asks for the wait window, which must be closed again once the rows
    // are in.
    EXPECT_EQ(m_wait.openWindows(), 0);

    // A select without rows answers a packet without rows.
    m_data.openFromWebServer("select * from clientes where codigo < 0", false);
    EXPECT_TRUE(m_data.active());
    EXPECT_EQ(m_data.recordCount(), 0);
    // An empty result still has to bring its column descriptions, so fields can be looked up
    // without a row.
    EXPECT_NE(m_data.findField("NOME_RAZAO"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, ReferenceServerSelects, ::testing::ValuesIn(kSelects),
                         vek::test::byName);

TEST_F(ReferenceServer, ParameterValuesAreWrittenIntoTheStatement)
{
    startServer();
    // The parameter is named without the colon that marks it in the statement. With 1002 in its
    // place the condition reads (pedido = 1002), and exactly that order must come back.
    m_data.params().createParam(vek::ftInteger, "xpedido", vek::ptInput).setAsInteger(1002);
    m_data.openFromWebServer("select pedido from pedidos_mestre\r\nwhere (pedido = :xpedido)",
                             false);
    ASSERT_TRUE(m_data.active());
    ASSERT_EQ(m_data.recordCount(), 1);
    EXPECT_EQ(m_data.fieldByName("PEDIDO").asInteger(), 1002);
}

TEST_F(ReferenceServer, UpdateWithCompressionOnIsCommittedAndItsAnswerIgnored)
{
    startServer();
    m_data.setCompressed(true);
    // The byte E9 is é in WIN1252. It has to survive the request encoding, the server and the way
    // back, which the select below checks byte for byte.
    m_data.openFromWebServer("update clientes set cidade = 'Bel\xE9m' where codigo = 1", true);
    // An update gives no result set: the data set stays closed, and that must not count as an
    // error.
    EXPECT_FALSE(m_data.active());
    EXPECT_TRUE(m_boxes.requests.empty());
    EXPECT_EQ(m_wait.openWindows(), 0);
    // A separate request sees the new value only if the server committed the update.
    m_data.openFromWebServer("select cidade from clientes where codigo = 1", false);
    ASSERT_EQ(m_data.recordCount(), 1);
    EXPECT_EQ(m_data.fieldByName("CIDADE").asString(), "Bel\xE9m");
    // Two requests were made, so two lines are awaited. Although compression is switched on, a
    // request must be logged with z=false.
    const std::string log = waitForLog(2);
    EXPECT_NE(
        log.find("POST /vek/ivekwebserver.dll/sql 200 db=" + m_file.path() + " u=SYSDBA z=false"),
        std::string::npos)
        << log;
}

TEST_F(ReferenceServer, FailingStatementShowsFirebirdsMessage)
{
    // The expected text is taken from the engine itself instead of being written out here. That
    // read has to come before startServer, which takes over the file.
    std::string firebird;
    try {
        readDirectly(m_file.path(), "select nada from pedidos_fantasma");
    } catch (const vek::EIBError& failure) {
        firebird = failure.what();
    }
    // Stops the test if the direct read did not throw or failed for another reason; otherwise an
    // empty or unrelated text would become the expectation.
    ASSERT_NE(firebird.find("PEDIDOS_FANTASMA"), std::string::npos) << firebird;
    startServer();
    m_data.openFromWebServer("select nada from pedidos_fantasma", true);
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_EQ(m_boxes.requests[0].kind, vek::MessageKind::Error);
    EXPECT_EQ(m_boxes.requests[0].text, firebird);
    EXPECT_FALSE(m_data.active());
    EXPECT_EQ(m_wait.openWindows(), 0);

    // A failing update is reported the same way, and its transaction leaves nothing behind.
    m_boxes.requests.clear();
    m_data.openFromWebServer("update clientes set codigo = null where codigo = 1", false);
    // The list was cleared before this request, so the one entry belongs to the update and not to
    // the select above.
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_NE(m_boxes.requests[0].text.find("CODIGO"), std::string::npos)
        << m_boxes.requests[0].text;
}

TEST_F(ReferenceServer, RequestLogNamesTheUserAndNeverThePassword)
{
    startServer();
    m_data.openFromWebServer("select codigo from clientes", false);
    // The second request carries an empty password and must be logged as well.
    m_data.setPassword("");
    m_data.openFromWebServer("select codigo from clientes", false);
    const std::string log = waitForLog(2);
    // waitForLog returns on at least two lines; this check makes it exactly two, one for each
    // request.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("u=SYSDBA"), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    // An encoded password would have its space replaced and slip past the search for the whole
    // text, so its first word is searched for too.
    EXPECT_EQ(log.find("Segredo"), std::string::npos) << log;
    // The statement text must stay out of the log as well.
    EXPECT_EQ(log.find("select"), std::string::npos) << log;
}

// Browsers add an Origin header to requests a page posts to another site. Both a page address and
// the value null, which browsers send for pages without a usable origin, must lead to status 403.
TEST_F(ReferenceServer, RequestsFromWebPagesAreRefused)
{
    startServer();
    httplib::Client browser("127.0.0.1", m_server->port());
    browser.set_connection_timeout(5);
    browser.set_read_timeout(20);
    // Database, user and password are the right ones and the delete is valid, so the refusal has
    // to come from the Origin header and not from a failed login.
    const std::string body = "z=false&db=" + vek::HttpClient::encodeValue(m_file.path()) +
                             "&u=SYSDBA&p=" + vek::HttpClient::encodeValue(kPassword) +
                             "&q=delete+from+clientes&";
    const auto refused =
        browser.Post("/vek/ivekwebserver.dll/sql", {{"Origin", "http://pagina.example"}}, body,
                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    const auto loginRefused = browser.Post("/vek/ivekwebserver.dll/login", {{"Origin", "null"}},
                                           "db=x&u=y&p=z&", "application/x-www-form-urlencoded");
    ASSERT_TRUE(loginRefused);
    EXPECT_EQ(loginRefused->status, 403);
    // The data set's own request must still be answered, and the rows it finds show that the
    // delete had no effect.
    m_data.openFromWebServer("select codigo from clientes", false);
    EXPECT_GE(m_data.recordCount(), 3) << "the refused delete ran";
}

TEST_F(ReferenceServer, NulByteInTheStatementIsRefused)
{
    startServer();
    // The explicit length carries the text past the NUL, where a plain literal would end after 32
    // characters. Cut there, the statement would lose its where 1 = 0 and change every client.
    m_data.openFromWebServer(std::string("update clientes set cidade = 'x'\0 where 1 = 0", 46),
                             false);
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_NE(m_boxes.requests[0].text.find("NUL"), std::string::npos);
    m_boxes.requests.clear();
    m_data.openFromWebServer("select count(*) from clientes where cidade = 'x'", false);
    ASSERT_EQ(m_data.recordCount(), 1);
    // A count of 0 shows that the shortened update did not run.
    EXPECT_EQ(m_data.field(0).asInteger(), 0);
}

TEST_F(ReferenceServer, SlowStatementHoldsNoOtherRequest)
{
    startServer();
    // A statement that computes for several seconds, posted on a thread of its own.
    const std::string slow = "execute block returns (n integer) as declare i integer = 0; begin"
                             " while (i < 60000000) do i = i + 1; n = i; suspend; end";
    // Atomic because the main thread reads it while the request is running. slowAnswer needs no
    // such protection, as it is read only after the join.
    std::atomic<bool> slowDone{false};
    std::string slowAnswer;
    std::thread slowRequest([&] {
        vek::HttpClient client;
        client.setConnectTimeout(5000ms);
        client.setTimeout(120000ms);
        slowAnswer = client.post(m_data.requestAddress(),
                                 {"z=false", "db=" + m_file.path(), "u=SYSDBA",
                                  std::string("p=") + kPassword, "q=" + slow});
        slowDone = true;
    });
    // Gives the slow request time to reach the server, so that the quick one really arrives while
    // the other is being computed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_data.openFromWebServer("select codigo from clientes where codigo = 1", false);
    // Must be read before the join, after which the flag is true in any case.
    const bool slowStillRunning = !slowDone;
    // Joined ahead of the checks: leaving the test with the thread still joinable would end the
    // whole process.
    slowRequest.join();
    EXPECT_EQ(m_data.recordCount(), 1);
    EXPECT_TRUE(slowStillRunning) << "the slow statement ended first; make it slower";
    // The block suspends once, so a complete answer has one row; this shows the slow statement was
    // not disturbed by the quick one.
    EXPECT_EQ(vek::readPacket(slowAnswer).rows.size(), 1u);
}

// A statement that would run for ever is cancelled when its client hangs up: its attachment
// is gone a moment later, and the server answers the next request.
TEST_F(ReferenceServer, EndlessStatementEndsWhenItsClientHangsUp)
{
    startServer();
    const std::string endless = "execute block returns (n integer) as declare i integer = 0;"
                                " begin while (1 = 1) do i = i + 1; n = i; suspend; end";
    vek::HttpClient impatient;
    impatient.setConnectTimeout(5000ms);
    // The short limit makes the client give up and close its connection while the statement is
    // still looping.
    impatient.setTimeout(300ms);
    EXPECT_THROW(impatient.post(m_data.requestAddress(),
                                {"z=false", "db=" + m_file.path(), "u=SYSDBA",
                                 std::string("p=") + kPassword, "q=" + endless}),
                 vek::EHttpError);
    // The other attachments to the file, counted through the server.
    const std::string others = "select count(*) from mon$attachments"
                               " where mon$attachment_id <> current_connection"
                               " and mon$system_flag = 0";
    // Starts at -1, so that 0 can only come from an actual count.
    int left = -1;
    const auto hungUp = std::chrono::steady_clock::now();
    // Asks about every 50 ms for up to 3 s, as the cancellation takes a moment. Each round is a
    // new request and so gets a fresh view of the monitoring tables, which keep their contents
    // within one transaction.
    while (std::chrono::steady_clock::now() - hungUp < 3s) {
        m_data.openFromWebServer(others, false);
        ASSERT_EQ(m_data.recordCount(), 1);
        left = m_data.field(0).asInteger();
        if (left == 0)
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(left, 0) << "the endless statement's attachment is still there";
    EXPECT_TRUE(m_boxes.requests.empty());
}

// Past the statement time the module's user reads why the statement ended.
TEST_F(ReferenceServer, EndlessStatementEndsAtTheStatementTimeWithItsReason)
{
    // The limit of 1 is in seconds, as the message below shows.
    startServer({"--statement-timeout", "1"});
    const auto started = std::chrono::steady_clock::now();
    m_data.openFromWebServer("execute block returns (n integer) as declare i integer = 0;"
                             " begin while (1 = 1) do i = i + 1; n = i; suspend; end",
                             false);
    // Leaves room above the 1 s limit, yet stays far below the 60 s given to the data set, so the
    // end has to come from the server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_EQ(m_boxes.requests[0].text,
              "The statement was cancelled because the statement ran longer than the limit of 1 s");
    EXPECT_FALSE(m_data.active());
    // The server goes on.
    m_boxes.requests.clear();
    m_data.openFromWebServer("select codigo from clientes where codigo = 1", false);
    EXPECT_EQ(m_data.recordCount(), 1);
}

// An answer past the server's limit reaches the module's user as the limit's message; a smaller
// one of the same select answers its rows.
TEST_F(ReferenceServer, AnswerPastTheServersLimitShowsTheLimit)
{
    startServer({"--max-answer-mb", "1"});
    // Each value is padded to 8000 characters, so 200 rows make 1,600,000 bytes, above the limit
    // of 1 MB, and 10 rows make 80,000, well below it. Joining rdb$fields with itself supplies
    // enough rows for the rows clause to cut from.
    const auto wideRows = [](int rows) {
        return "select cast(lpad('', 8000, 'x') as varchar(8000)) as v"
               " from rdb$fields a, rdb$fields b rows " +
               std::to_string(rows);
    };
    m_data.openFromWebServer(wideRows(200), false);
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_EQ(m_boxes.requests[0].text, "The answer is larger than the limit of 1 MB allows");
    EXPECT_FALSE(m_data.active());
    m_boxes.requests.clear();
    m_data.openFromWebServer(wideRows(10), false);
    EXPECT_TRUE(m_boxes.requests.empty());
    EXPECT_EQ(m_data.recordCount(), 10);
}

TEST_F(ReferenceServer, UnreachableWithTheWaitWindowRaisesTheConnectionError)
{
    startServer();
    // Points the data set at a port where nothing listens; the server started above is not the one
    // addressed.
    m_data.setURL("http://127.0.0.1:" + std::to_string(vek::test::freeLoopbackPort()) + "/vek");
    EXPECT_THROW_KIND(m_data.openFromWebServer(kLookUp, true), vek::EHttpError, ::testing::_,
                      [&](const vek::EHttpError& failure) {
                          EXPECT_EQ(failure.curlCode(), 7); // CURLE_COULDNT_CONNECT
                          // The message can end up on a screen or in a log, so it must not contain
                          // the password sent with the request.
                          EXPECT_EQ(std::string(failure.what()).find(kPassword), std::string::npos);
                      });
    // The window was opened once and must be closed even though the call left by an exception.
    EXPECT_EQ(m_wait.requests.size(), 1u);
    EXPECT_EQ(m_wait.openWindows(), 0);
    EXPECT_TRUE(m_boxes.requests.empty());
}

TEST_F(ReferenceServer, ThroughTinyproxyWithCredentials)
{
    startServer();
    // The proxy demands this user and password; the test below shows that a request without them
    // is refused.
    vek::test::ProxyProcess proxy(kProxyUser, kProxyPassword);
    m_data.setUseProxy(true);
    m_data.setProxyHost("127.0.0.1");
    m_data.setProxyPort(proxy.port());
    m_data.setProxyUser(kProxyUser);
    m_data.setProxyPass(kProxyPassword);
    m_data.openFromWebServer("select codigo from clientes order by 1", false);
    ASSERT_TRUE(m_data.active());
    EXPECT_GE(m_data.recordCount(), 3);
    // The proxy passed the request on: it authenticated the user.
    EXPECT_NE(proxy.log().find("/vek/ivekwebserver.dll/sql"), std::string::npos) << proxy.log();
}

TEST_F(ReferenceServer, ThroughTinyproxyWithoutUserNoCredentialsAreSent)
{
    startServer();
    vek::test::ProxyProcess proxy(kProxyUser, kProxyPassword);
    m_data.setUseProxy(true);
    m_data.setProxyHost("127.0.0.1");
    m_data.setProxyPort(proxy.port());
    // The password stays set on purpose: without a user name it must not be sent, and the proxy
    // then has to refuse.
    m_data.setProxyUser("");
    m_data.setProxyPass(kProxyPassword);
    EXPECT_THROW_KIND(m_data.openFromWebServer("select codigo from clientes", true),
                      vek::EHttpError, ::testing::_, [&](const vek::EHttpError& failure) {
                          // tinyproxy refuses with 401 where other proxies answer 407.
                          EXPECT_TRUE(failure.httpStatus() == 401 || failure.httpStatus() == 407)
                              << failure.httpStatus();
                      });
    EXPECT_EQ(m_wait.openWindows(), 0);
    EXPECT_FALSE(m_data.active());
    // Nothing reached the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_server->log(), "");
}

// Every column type a Firebird result can give, and NULL, read back from the raw answer of
// both encodings, plain and compressed.
class ReferenceServerTypes : public ::testing::TestWithParam<SelectCase>
{
};

// Fills one row with extreme or awkward values and one with NULLs, then compares the field
// descriptions and the values of the decoded packet. Because it reads the raw answer, a failure
// here does not involve the data set.
TEST_P(ReferenceServerTypes, CarryEveryColumnTypeAndNull)
{
    DatabaseFile file("webtypes", DatabaseFile::Empty);
    executeDirectly(file.path(),
                    {"create table tipos (i16 smallint, i32 integer, i64 bigint,"
                     " n152 numeric(15, 2), n184 decimal(18, 4), n41 numeric(4, 1),"
                     " d double precision, f float, dt date, tm time, ts timestamp,"
                     " c char(5), v varchar(20), memo blob sub_type text,"
                     " bin blob sub_type binary, b boolean, n186 numeric(18, 6))",
                     "insert into tipos values (-32768, 2147483647, -9223372036854775808,"
                     " 1234567890123.45, -12.3456, -999.9, 1.5e300, 0.5, '1899-12-29',"
                     " '23:59:59.999', '2024-03-15 14:30:00.250', 'ab', 'Jos\xE9 \x80',"
                     " 'Texto longo \xE9', x'00FF10', true, -123.456789)",
                     "insert into tipos (i16) values (null)"});
    vek::test::WebServerProcess server(served(file), {"--encoding", GetParam().encoding});
    vek::HttpClient client;
    client.setConnectTimeout(5000ms);
    client.setTimeout(30000ms);
    // Sorting with nulls last puts the filled row at index 0 and the NULL row at index 1, which
    // the checks below rely on.
    std::string answer = client.post(
        server.url() + "/vek/ivekwebserver.dll/sql",
        {std::string("z=") + (GetParam().compressed ? "true" : "false"), "db=" + file.path(),
         "u=SYSDBA", std::string("p=") + kPassword,
         "q=select * from tipos order by i16 nulls last"});
    // The compressed answer is inflated as a whole; after that the packet reader works the same
    // for both cases.
    if (GetParam().compressed)
        answer = vek::inflateZlib(answer);
    EXPECT_EQ(vek::detectPacketEncoding(answer), std::string(GetParam().encoding) == "xml"
                                                     ? vek::PacketEncoding::Xml
                                                     : vek::PacketEncoding::Binary);
    const vek::DataPacket packet = vek::readPacket(answer);

    // Name, type, size and scale in that order. Scale decides between the two decimal types: up to
    // 4 places give ftBCD, as in N184, while the 6 places of N186 give ftFMTBcd.
    const std::vector<vek::PacketField> fields = {
        {"I16", vek::ftSmallint, 0, 0, 0}, {"I32", vek::ftInteger, 0, 0, 0},
        {"I64", vek::ftLargeint, 0, 0, 0}, {"N152", vek::ftBCD, 18, 2, 0},
        {"N184", vek::ftBCD, 18, 4, 0},    {"N41", vek::ftBCD, 4, 1, 0},
        {"D", vek::ftFloat, 0, 0, 0},      {"F", vek::ftFloat, 0, 0, 0},
        {"DT", vek::ftDate, 0, 0, 0},      {"TM", vek::ftTime, 0, 0, 0},
        {"TS", vek::ftDateTime, 0, 0, 0},  {"C", vek::ftFixedChar, 5, 0, 0},
        {"V", vek::ftString, 20, 0, 0},    {"MEMO", vek::ftMemo, 0, 0, 0},
        {"BIN", vek::ftBlob, 0, 0, 0},     {"B", vek::ftBoolean, 0, 0, 0},
        {"N186", vek::ftFMTBcd, 18, 6, 0},
    };
    ASSERT_EQ(packet.fields.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(packet.fields[i].name, fields[i].name);
        EXPECT_EQ(packet.fields[i].type, fields[i].type) << fields[i].name;
        EXPECT_EQ(packet.fields[i].scale, fields[i].scale) << fields[i].name;
        // Size is compared for the two text types only; the sizes listed for the decimal fields
        // are not checked.
        if (fields[i].type == vek::ftString || fields[i].type == vek::ftFixedChar) {
            EXPECT_EQ(packet.fields[i].size, fields[i].size) << fields[i].name;
        }
    }
    ASSERT_EQ(packet.rows.size(), 2u);
    // Decimals arrive as integers scaled by their places: 1234567890123.45 with 2 places is
    // 123456789012345, and -12.3456 with 4 places is -123456. Dates are days counted from
    // 1899-12-30, so 1899-12-29 is -1.0. The char(5) value is padded with blanks to its full
    // width, and the binary blob needs an explicit length because its first byte is zero.
    const vek::PacketRow expected = {
        std::int64_t{-32768},
        std::int64_t{2147483647},
        std::int64_t{INT64_MIN},
        std::int64_t{123456789012345},
        std::int64_t{-123456},
        std::int64_t{-9999},
        1.5e300,
        0.5,
        -1.0,
        vek::encodeTime(23, 59, 59, 999),
        vek::encodeDate(2024, 3, 15) + vek::encodeTime(14, 30, 0, 250),
        std::string("ab   "),
        std::string("Jos\xE9 \x80"),
        std::string("Texto longo \xE9"),
        std::string("\x00\xFF\x10", 3),
        true,
        std::int64_t{-123456789},
    };
    const vek::PacketRow& got = packet.rows[0];
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Floating values get a tolerance: a relative part for numbers such as 1.5e300 and a fixed
        // 1e-9 for small ones. For a time of day, stored as a fraction of a day, that is below a
        // tenth of a millisecond. If only one side is a double, the else branch compares the
        // variants and fails.
        if (std::holds_alternative<double>(expected[i]) && std::holds_alternative<double>(got[i]))
            EXPECT_NEAR(std::get<double>(got[i]), std::get<double>(expected[i]),
                        std::abs(std::get<double>(expected[i])) * 1e-12 + 1e-9)
                << fields[i].name;
        else
            EXPECT_EQ(got[i], expected[i]) << fields[i].name;
    }
    // NULL is the empty alternative of the value, not a zero or an empty string.
    for (const vek::FieldValue& value : packet.rows[1])
        EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
}

INSTANTIATE_TEST_SUITE_P(Table, ReferenceServerTypes, ::testing::ValuesIn(kSelects),
                         vek::test::byName);

// SIGTERM right after the server said it listens: it must stop, not run on. The signal used to
// be lost now and then when it came before the server's loop had started.
// Statements of the client's own text: the colons of a block are its variables, an executed
// procedure answers an empty body and what it did is committed.
TEST(ReferenceServerStatements, BlocksAndProceduresRunAsWritten)
{
    DatabaseFile file("webblocks", DatabaseFile::Empty);
    // The procedure names the table in its body, so the table has to be created and committed
    // first.
    executeDirectly(file.path(), {"create table contas (n integer)",
                                  "create procedure conta (x integer) returns (y integer) as"
                                  " begin insert into contas values (:x); y = :x * 2; end"});
    vek::test::WebServerProcess server(served(file));
    vek::HttpClient client;
    client.setConnectTimeout(5000ms);
    client.setTimeout(30000ms);
    const auto post = [&](const std::string& sql) {
        return client.post(server.url() + "/vek/ivekwebserver.dll/sql",
                           {"z=false", "db=" + file.path(), "u=SYSDBA",
                            std::string("p=") + kPassword, "q=" + sql});
    };
    // The procedure returns y = 42, but the answer to an executed procedure is an empty body.
    EXPECT_EQ(post("execute procedure conta(21)"), "");
    const vek::DataPacket packet =
        vek::readPacket(post("execute block returns (total integer) as declare i integer = 1;"
                             " begin select sum(n) + :i from contas into :total; suspend; end"));
    ASSERT_EQ(packet.fields.size(), 1u);
    EXPECT_EQ(packet.fields[0].name, "TOTAL");
    ASSERT_EQ(packet.rows.size(), 1u);
    // 21 from the first request plus i = 1 gives 22. This needs the insert to be committed and the
    // block's :i and :total to reach the engine unchanged.
    EXPECT_EQ(packet.rows[0][0], vek::FieldValue(std::int64_t{22}));
}

TEST(ReferenceServerStop, StopsOnASignalRightAfterStarting)
{
    // Repeated 50 times because the outcome depends on timing, and a single run could miss the
    // moment between listening and the start of the loop.
    for (int i = 0; i < 50; ++i) {
        const auto started = std::chrono::steady_clock::now();
        {
            // The object lives only for this inner block, so the server is told to stop as soon as
            // its constructor returns, and the time taken includes the stop.
            vek::test::WebServerProcess server;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

// Checks that the page writer and the client's reader agree: the message must come back with its
// line breaks, its order and its last line unchanged.
TEST(ReferenceErrorPage, GivesItsMessageBackToTheClient)
{
    const std::string message = "Dynamic SQL Error\nSQL error code = -204\nTable unknown\nX";
    const std::string page = vek::server::errorPage(message);
    EXPECT_NE(page.find("<TITLE>VEK.Net</TITLE>"), std::string::npos);
    EXPECT_EQ(TVEKAppDataSet::extractServerMessage(page), message);
}

} // namespace
