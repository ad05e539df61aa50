// The data path in web-server mode through the real servers on loopback that the servers
// fixture (support/web-servers.sh) starts: vek-webserver with each packet encoding, over https
// with a test authority, and tinyproxy. The same program runs in the Linux build and, under
// wine, in the Windows build, against the same Linux servers.
#include "platform/core/base/Exception.h"
#include "platform/core/text/DateTime.h"

#include "support/ExpectThrowKind.h"
#include "support/RecordingMessageSeam.h"
#include "support/RecordingRelay.h"
#include "support/RowName.h"
#include "support/ScopedVariable.h"
#include "support/WebScreen.h"
#include "support/WebServers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using vek::test::ScopedVariable;
using vek::test::WebScreen;
using vek::test::WebServers;

const std::string kMissingData = "Qry_Pedidos: Provedor de dados ou base de dados perdidos";

// A screen set to the served demo database at url, as SYSDBA with the run's password.
std::unique_ptr<WebScreen> screenAt(const std::string& url, bool compressed = false)
{
    const WebServers& servers = WebServers::run();
    auto screen = std::make_unique<WebScreen>();
    screen->database.setDatabaseName(servers["database"]);
    screen->database.setParams({"user_name=SYSDBA", "password=" + servers["password"]});
    screen->database.infoMultiTierProps()->setURL(url);
    screen->database.infoMultiTierProps()->setCompressed(compressed);
    return screen;
}

// Checks that the screen holds order 1001 of the demo database.
void expectOrder1001(const WebScreen& screen)
{
    ASSERT_TRUE(screen.query.active());
    EXPECT_EQ(screen.query.recordCount(), 1);
    EXPECT_EQ(screen.pedido->asInteger(), 1001);
    EXPECT_EQ(screen.data->asDateTime(), vek::encodeDate(2026, 12, 1));
    EXPECT_EQ(screen.codCliente->asInteger(), 1);
    EXPECT_EQ(screen.nome->asString(), "Padaria S\xE3o Jo\xE3o Ltda");
    EXPECT_EQ(screen.cidade->asString(), "Ribeir\xE3o Preto");
    EXPECT_NEAR(screen.total->asFloat(), 195.36, 1e-9);
}

struct EncodingCase
{
    const char* name;
    const char* server; ///< the key of the server's address
    bool compressed;
};

const EncodingCase kEncodingCases[] = {
    {"XmlPlain", "xml", false},
    {"XmlCompressed", "xml", true},
    {"BinaryPlain", "binary", false},
    {"BinaryCompressed", "binary", true},
};

class WebPathLookUp : public ::testing::TestWithParam<EncodingCase>
{
};

TEST_P(WebPathLookUp, ReadsTheOrderThenFindsNoRowsForAnOrderWithoutLines)
{
    vek::test::RecordingMessageSeam boxes;
    const auto screen = screenAt(WebServers::run()[GetParam().server], GetParam().compressed);
    screen->database.setConnected(true);
    EXPECT_TRUE(screen->database.connected());
    screen->lookUp(1001);
    expectOrder1001(*screen);
    screen->lookUp(1011);
    EXPECT_TRUE(screen->query.active());
    EXPECT_EQ(screen->query.recordCount(), 0);
    EXPECT_TRUE(boxes.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, WebPathLookUp, ::testing::ValuesIn(kEncodingCases),
                         vek::test::byName);

// The server's error page for a statement it cannot run: its box with Firebird's words, then
// the missing data of a first look-up.
TEST(WebPathErrorPage, ShowsTheServersBoxThenFailsForMissingData)
{
    vek::test::RecordingMessageSeam boxes;
    const auto screen = screenAt(WebServers::run()["xml"]);
    screen->query.sql().setLine(5, "clientes.cidadezinha,");
    EXPECT_THROW_KIND(screen->lookUp(1001), vek::EDatabaseError, kMissingData);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_NE(boxes.requests[0].text.find("CIDADEZINHA"), std::string::npos)
        << boxes.requests[0].text;
    EXPECT_FALSE(screen->query.active());
}

// The statement goes through tinyproxy with basic authentication, and the proxy says so in its
// log; the login goes straight to the server. wine's WinHTTP sends a request for an address of
// loopback past any proxy, so the server is named localhost here.
TEST(WebPathProxy, CarriesTheStatementWithBasicAuthentication)
{
    const WebServers& servers = WebServers::run();
    vek::test::RecordingMessageSeam boxes;
    const auto screen = screenAt(servers["xml-by-name"]);
    vek::TInfoMultiTierProps& settings = *screen->database.infoMultiTierProps();
    settings.setUseProxy(true);
    settings.setProxyHost("127.0.0.1");
    settings.setProxyPort(std::stoi(servers["proxy-port"]));
    settings.setProxyUser(servers["proxy-user"]);
    settings.setProxyPass(servers["proxy-password"]);
    const std::size_t logged = WebServers::contentOf(servers.path("proxy-log")).size();
    screen->database.setConnected(true);
    screen->lookUp(1001);
    expectOrder1001(*screen);
    const std::string log = WebServers::contentOf(servers.path("proxy-log")).substr(logged);
    EXPECT_NE(log.find("/ivekwebserver.dll/sql"), std::string::npos) << log;
    EXPECT_EQ(log.find("/ivekwebserver.dll/login"), std::string::npos) << log;
}

TEST(WebPathProxy, AWrongPasswordIsRefusedByTheProxy)
{
    const WebServers& servers = WebServers::run();
    vek::test::RecordingMessageSeam boxes;
    const auto screen = screenAt(servers["xml-by-name"]);
    vek::TInfoMultiTierProps& settings = *screen->database.infoMultiTierProps();
    settings.setUseProxy(true);
    settings.setProxyHost("127.0.0.1");
    settings.setProxyPort(std::stoi(servers["proxy-port"]));
    settings.setProxyUser(servers["proxy-user"]);
    settings.setProxyPass("not-" + servers["proxy-password"]);
    EXPECT_THROW_KIND(screen->lookUp(1001), vek::EHttpError, ::testing::_,
                      [&](const vek::EHttpError& failure) {
                          EXPECT_TRUE(failure.httpStatus() == 401 || failure.httpStatus() == 407)
                              << failure.httpStatus() << " " << failure.what();
                      });
    EXPECT_FALSE(screen->query.active());
}

struct TlsCase
{
    const char* name;
    const char* server; ///< the key of the server's address
    const char*
        authority; ///< VEK_CA_FILE: "test" for the run's authority, "" for none, else as given
    int curlCode;  ///< 0: the look-up works
    const char* inMessage; ///< a part of the failure's message
};

const TlsCase kTlsCases[] = {
    {"TrustedThroughTheExtraAuthority", "tls", "test", 0, ""},
    {"UnknownAuthorityIsRefused", "tls", "", 60, "so nothing was sent"},
    {"CertificateForAnotherNameIsRefused", "tls-other-name", "test", 60, "so nothing was sent"},
    {"UnreadableAuthorityFileIsRefused", "tls", "missing", 77,
     "cannot be read, so nothing was sent"},
};

class WebPathTls : public ::testing::TestWithParam<TlsCase>
{
};

TEST_P(WebPathTls, ChecksTheServersCertificateBeforeTheStatementGoes)
{
    const TlsCase& row = GetParam();
    const WebServers& servers = WebServers::run();
    const std::string authority = std::string(row.authority) == "test" ? servers.path("authority")
                                  : std::string(row.authority) == "missing"
                                      ? servers.path("authority") + ".missing"
                                      : std::string();
    const ScopedVariable extra("VEK_CA_FILE", authority.empty() ? nullptr : authority.c_str());
    vek::test::RecordingMessageSeam boxes;
    const auto screen = screenAt(servers[row.server]);
    // A user of this row's own, whom the server's log would name: the other rows run at the
    // same time against the same server.
    const std::string user = std::string("VEK_") + row.name;
    if (row.curlCode != 0)
        screen->database.setParams({"user_name=" + user, "password=x"});
    const std::string logKey = std::string(row.server) == "tls" ? "tls-log" : "other-log";
    if (row.curlCode == 0) {
        screen->lookUp(1001);
        expectOrder1001(*screen);
        return;
    }
    EXPECT_THROW_KIND(
        screen->lookUp(1001), vek::EHttpError, ::testing::_, [&](const vek::EHttpError& failure) {
            EXPECT_EQ(failure.curlCode(), row.curlCode) << failure.what();
            EXPECT_NE(std::string(failure.what()).find(row.inMessage), std::string::npos)
                << failure.what();
            EXPECT_EQ(failure.httpStatus(), 0);
        });
    // The server ran nothing: no request of this row's user reached it.
    const std::string log = WebServers::contentOf(servers.path(logKey));
    EXPECT_EQ(log.find("u=" + user), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Table, WebPathTls, ::testing::ValuesIn(kTlsCases), vek::test::byName);

// An answer past VEK_ANSWER_LIMIT_MB (1 MB here) stops the look-up with the limit's message,
// plain or compressed (where the inflated size counts), and nothing of it is kept.
class WebPathAnswerLimit : public ::testing::TestWithParam<bool>
{
};

TEST_P(WebPathAnswerLimit, StopsAnAnswerPastTheLimit)
{
    const ScopedVariable limit("VEK_ANSWER_LIMIT_MB", "1");
    vek::test::RecordingMessageSeam boxes;
    const auto screen = screenAt(WebServers::run()["xml"], GetParam());
    // About 8 MB of rows: 32000 characters in each row of rdb$types.
    screen->query.setSQL(
        std::vector<std::string>{"select rpad('x', 32000, 'x') as TEXTO from rdb$types"});
    try {
        screen->query.openQuery();
        FAIL() << "the answer was taken";
    } catch (const vek::Exception& failure) {
        EXPECT_NE(std::string(failure.what()).find("larger than the limit of 1 MB allows"),
                  std::string::npos)
            << failure.className() << ": " << failure.what();
    }
    EXPECT_FALSE(screen->query.active());
}

INSTANTIATE_TEST_SUITE_P(Table, WebPathAnswerLimit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compressed" : "Plain"; });

// The look-up's request as the server receives it, caught by a relay in front of it: the
// statement's form fields exactly. With VEK_CAPTURE_BODY set, the body is written to that
// file, for the comparison of the Linux and the Windows builds' bodies.
TEST(WebPathRequest, TheLookUpsBodyIsTheFormOfTheStatement)
{
    const WebServers& servers = WebServers::run();
    const std::string address = servers["xml"];
    const vek::test::RecordingRelay relay(std::stoi(address.substr(address.rfind(':') + 1)));
    vek::test::RecordingMessageSeam boxes;
    const auto screen = screenAt("http://127.0.0.1:" + std::to_string(relay.port()));
    screen->lookUp(1001);
    expectOrder1001(*screen);
    const auto statements = relay.bodiesOf("/ivekwebserver.dll/sql");
    ASSERT_EQ(statements.size(), 1u) << relay.sent();
    const std::string credentials = "db=vek%2Ddemo&u=SYSDBA&p=" + servers["password"] + "&";
    const std::string& body = statements[0];
    EXPECT_EQ(body.rfind("z=false&" + credentials + "q=select+", 0), 0u) << body;
    EXPECT_NE(body.find("%3D+1001%29++group+by+1%2C+2%2C+3%2C+4%2C+5++&"), std::string::npos)
        << body;
    if (const char* capture = std::getenv("VEK_CAPTURE_BODY")) {
        std::ofstream file(capture, std::ios::binary | std::ios::trunc);
        file << body;
        ASSERT_TRUE(file.good()) << capture;
    }
}

} // namespace
