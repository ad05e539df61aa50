/*
 * Starts real web server processes with certificates made for the run and sends them requests,
 * through the bare HTTP client and through the database and query components. A case picks a
 * certificate from the shared set, starts a server, sets VEK_CA_FILE for its own scope and then
 * posts. The results are checked on both sides: the answer or the curl code at the client, and the
 * server's log for what reached it. The environment is shared by the whole process, so the
 * variable must be in place before the request it is meant to govern.
 */
#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "data/PedidosSql.h"
#include "platform/core/base/Exception.h"
#include "platform/core/http/HttpClient.h"

#include "support/DatabaseFile.h"
#include "support/ExpectThrowKind.h"
#include "support/RecordingMessageSeam.h"
#include "support/RowName.h"
#include "support/ScopedVariable.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

using vek::EHttpError;
using vek::HttpClient;
using vek::test::CertificateFiles;
using vek::test::CertificateRequest;
using vek::test::ScopedVariable;
using vek::test::TestAuthority;
using vek::test::WebServerProcess;

constexpr const char* kPassword = "Tls-Secret-42";

// Two authorities made for the run: the trusted one (named by VEK_CA_FILE) and a stranger, and
// the server certificates the cases use.
class Certificates
{
public:
    Certificates()
        : trusted(vek::test::tempDir(), "trusted"), stranger(vek::test::tempDir(), "stranger")
    {
        good = trusted.issue("good", {});
        untrusted = stranger.issue("untrusted", {});
        // The validity window lies wholly in the past, from 30 days back to 1 day back. The
        // authority is the trusted one and the names are the defaults, so the dates alone can
        // cause the refusal.
        CertificateRequest past;
        past.validFromDays = -30;
        past.validToDays = -1;
        expired = trusted.issue("expired", past);
        // The DNS name and the IP address are both replaced, since a match on either kind would
        // let the certificate pass for the local server.
        CertificateRequest elsewhere;
        elsewhere.dnsNames = {"other.example"};
        elsewhere.ipAddresses = {"192.0.2.7"};
        otherName = trusted.issue("other-name", elsewhere);
    }

    TestAuthority trusted;
    TestAuthority stranger;
    CertificateFiles good, untrusted, expired, otherName;
};

const Certificates& certificates()
{
    // Made on the first call and then shared, so the keys and files are produced once, and not at
    // all when no case asks for them.
    static const Certificates made;
    return made;
}

// Without the second argument the server is given no database. That is enough for cases about the
// connection: a login answered "false" proves that a whole request and its reply went through TLS.
std::unique_ptr<WebServerProcess>
httpsServer(const CertificateFiles& files,
            const vek::test::ServedDatabases& served = vek::test::ServedDatabases())
{
    return std::make_unique<WebServerProcess>(
        served, std::vector<std::string>{"--cert", files.certificate, "--key", files.key});
}

// The test's file served to SYSDBA with kPassword.
vek::test::ServedDatabases servedFile(const vek::test::DatabaseFile& file)
{
    return vek::test::ServedDatabases().database(file.path()).user("SYSDBA", kPassword);
}

std::string loginUrl(const WebServerProcess& server)
{
    return server.url() + "/vek/ivekwebserver.dll/login";
}

// The password is part of each login, also where a refusal is expected, so that the refusal cases
// can check that it never shows up in the error message.
std::vector<std::string> loginFields(const std::string& database)
{
    return {"db=" + database, "u=SYSDBA", std::string("p=") + kPassword};
}

// The server is another process and may write its log line after the client already has the
// answer, hence the polling. It gives up after 500 rounds of 10 ms, about 5 seconds, and returns
// the log as it is then, so a missing line fails the caller's check instead of hanging the run.
std::string waitForLogLines(const WebServerProcess& server, long lines)
{
    std::string log = server.log();
    for (int i = 0; i < 500 && std::count(log.begin(), log.end(), '\n') < lines; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = server.log();
    }
    return log;
}

/// A client with limits, so that no case waits for ever.
struct LimitedClient : HttpClient
{
    LimitedClient()
    {
        setConnectTimeout(5000ms);
        setTimeout(20000ms);
    }
};

TEST(Tls, TrustedAuthorityFromTheEnvironmentLogsTheModuleIn)
{
    vek::test::DatabaseFile file("tlslogin", vek::test::DatabaseFile::Empty);
    const auto server = httpsServer(certificates().good, servedFile(file));
    // Guards the rest of the case: over plain HTTP the login could succeed without any certificate
    // being checked.
    ASSERT_EQ(server->url().rfind("https://", 0), 0u);
    const ScopedVariable authority("VEK_CA_FILE", certificates().trusted.certificateFile());
    const std::string settings = vek::test::tempDir() + "/VEK-tls.ini";
    // The stream is a temporary, closed at the end of this statement, so the settings are on disk
    // before VEK_INI names them. URLBase ends in /vek, which is why the log is expected to show
    // /vek/ivekwebserver.dll/login.
    std::ofstream(settings, std::ios::binary | std::ios::trunc)
        << "[General]\nWebServerActive=1\nURLBase=" << server->url() << "/vek\n";
    const ScopedVariable settingsFile("VEK_INI", settings);
    vek::test::RecordingMessageSeam boxes;

    vek::TInfoIBDatabase database(nullptr);
    database.setAlwaysConnected(true);
    database.setRequestLimits(5000ms, 20s);
    database.setDatabaseName(file.path());
    database.setParams({"user_name=SYSDBA", std::string("password=") + kPassword});
    // Opening comes last because the limits, the file name and the login have to be set by then.
    database.setConnected(true);
    EXPECT_TRUE(database.connected());
    EXPECT_TRUE(boxes.requests.empty());
    const std::string log = waitForLogLines(*server, 1);
    EXPECT_NE(log.find("POST /vek/ivekwebserver.dll/login 200"), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
}

TEST(Tls, LookUpThroughTheQueryComponentOverHttps)
{
    vek::test::DatabaseFile file("tlsquery");
    const auto server = httpsServer(certificates().good, servedFile(file));
    const ScopedVariable authority("VEK_CA_FILE", certificates().trusted.certificateFile());
    vek::test::RecordingMessageSeam boxes;
    vek::TInfoIBDatabase database(nullptr);
    vek::TInfoIBTransaction transaction(nullptr);
    database.setUseRegProps(false);
    database.setDefaultTransaction(&transaction);
    database.infoMultiTierProps()->setActive(true);
    // The address is set on the component here instead of in a settings file, and without /vek, so
    // the logged path starts at /ivekwebserver.dll.
    database.infoMultiTierProps()->setURL(server->url());
    database.setDatabaseName(file.path());
    database.setParams({"user_name=SYSDBA", std::string("password=") + kPassword});
    database.setConnected(true);
    transaction.setDefaultDatabase(&database);
    vek::TInfoIBQuery query("Qry_Pedidos");
    query.setDatabase(&database);
    query.setTransaction(&transaction);
    query.setSQL(std::vector<std::string>(vek::kPedidosSql.begin(), vek::kPedidosSql.end()));
    query.params().paramByName("xpedido").setAsInteger(1001);
    query.openQuery();
    // An assertion that ends the case, so no field is read from a row that is not there.
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.fieldByName("PEDIDO").asInteger(), 1001);
    EXPECT_TRUE(boxes.requests.empty());
    const std::string log = waitForLogLines(*server, 1);
    EXPECT_NE(log.find("POST /ivekwebserver.dll/sql 200"), std::string::npos) << log;
}

TEST(Tls, HostNameOfTheCertificateIsAcceptedToo)
{
    const auto server = httpsServer(certificates().good);
    const ScopedVariable authority("VEK_CA_FILE", certificates().trusted.certificateFile());
    LimitedClient http;
    // Put together from the port so that the host is the name localhost; the client checks the
    // certificate against the host written in the URL.
    const std::string url = "https://localhost:" + std::to_string(server->port()) + "/m/login";
    EXPECT_EQ(http.post(url, loginFields("/nonexistent/base.fdb")), "false");
}

struct Refusal
{
    const char* name;
    // A pointer to the member rather than the certificate itself: the table can be built at
    // program start without making any certificates, and the case looks the member up later.
    const CertificateFiles Certificates::*certificate;
    bool trustAuthority;       ///< VEK_CA_FILE names the trusted authority
    const char* libraryReason; ///< what the TLS library says, within the message
};

// The last row serves the good certificate and only leaves the authority unnamed. It expects the
// same reason as the stranger's certificate, as in both the client cannot find the issuer among
// those it trusts.
const Refusal kRefusals[] = {
    {"SignedByAStranger", &Certificates::untrusted, true, "unable to get local issuer"},
    {"Expired", &Certificates::expired, true, "certificate has expired"},
    {"ForAnotherName", &Certificates::otherName, true,
     "no alternative certificate subject name matches"},
    {"AuthorityNotNamed", &Certificates::good, false, "unable to get local issuer"},
};

class TlsRefusals : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(TlsRefusals, EndTheRequestBeforeAnythingIsSent)
{
    const Refusal& refusal = GetParam();
    const auto server = httpsServer(certificates().*refusal.certificate);
    const std::string trusted = certificates().trusted.certificateFile();
    const ScopedVariable authority("VEK_CA_FILE",
                                   refusal.trustAuthority ? trusted.c_str() : nullptr);
    LimitedClient http;
    EXPECT_THROW_KIND(
        http.post(loginUrl(*server), loginFields("/nonexistent/base.fdb")), EHttpError,
        ::testing::_, [&](const EHttpError& failure) {
            const std::string message = failure.what();
            EXPECT_EQ(failure.curlCode(), 60) << message; // CURLE_PEER_FAILED_VERIFICATION
            // The handshake failed before any HTTP answer existed, so there is no status to
            // report.
            EXPECT_EQ(failure.httpStatus(), 0);
            EXPECT_NE(message.find(refusal.libraryReason), std::string::npos) << message;
            EXPECT_NE(message.find("certificate was not accepted, so nothing was sent"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find("VEK_CA_FILE"), std::string::npos) << message;
            EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
        });
    // The server never saw a request: its log has no line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An absent line cannot be polled for as waitForLogLines does; the fixed pause before this
    // check gives a late line time to appear.
    EXPECT_EQ(server->log(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, TlsRefusals, ::testing::ValuesIn(kRefusals), vek::test::byName);

TEST(Tls, UnreadableAuthorityFileIsNamedAndNothingIsSent)
{
    const auto server = httpsServer(certificates().good);
    const std::string missing = vek::test::tempDir() + "/no-such-ca.pem";
    const ScopedVariable authority("VEK_CA_FILE", missing);
    LimitedClient http;
    EXPECT_THROW_KIND(http.post(loginUrl(*server), loginFields("/nonexistent/base.fdb")),
                      EHttpError, ::testing::_, [&](const EHttpError& failure) {
                          const std::string message = failure.what();
                          EXPECT_EQ(failure.curlCode(), 77) << message; // CURLE_SSL_CACERT_BADFILE
                          // The message has to give both the variable and the path, so that the
                          // user knows which setting to correct.
                          EXPECT_NE(message.find("VEK_CA_FILE (" + missing + ") cannot be read"),
                                    std::string::npos)
                              << message;
                      });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server->log(), "");
}

TEST(Tls, PlainHttpStaysUntouchedByTheAuthorityFile)
{
    const WebServerProcess server;
    // The same missing file ends an HTTPS request with code 77 in the case above. Here no
    // certificate is checked, so the login gets its ordinary answer.
    const ScopedVariable authority("VEK_CA_FILE", vek::test::tempDir() + "/no-such-ca.pem");
    LimitedClient http;
    EXPECT_EQ(http.post(loginUrl(server), loginFields("/nonexistent/base.fdb")), "false");
}

TEST(Tls, KeptConnectionCarriesTheNextRequests)
{
    const auto server = httpsServer(certificates().good);
    const ScopedVariable authority("VEK_CA_FILE", certificates().trusted.certificateFile());
    LimitedClient http;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(http.post(loginUrl(*server), loginFields("/nonexistent/base.fdb")), "false");
    // Three posts over one connection: VEK_CA_FILE stays the same throughout, so the client has no
    // reason to open another.
    EXPECT_EQ(http.connectionsOpened(), 1u);
}

TEST(Tls, AuthorityOfTheEnvironmentIsNotTrustedAfterTheVariableGoes)
{
    // The same server again: its connection, made under the old trust, is not used again.
    const auto server = httpsServer(certificates().good);
    LimitedClient http;
    {
        // The inner scope ends the variable's life while server and client live on, so the two
        // posts differ only in the environment. Had the client reused its open connection, the
        // second would return "false" instead of throwing.
        const ScopedVariable authority("VEK_CA_FILE", certificates().trusted.certificateFile());
        EXPECT_EQ(http.post(loginUrl(*server), loginFields("/nonexistent/base.fdb")), "false");
    }
    EXPECT_THROW_KIND(http.post(loginUrl(*server), loginFields("/nonexistent/base.fdb")),
                      EHttpError, ::testing::_, [&](const EHttpError& failure) {
                          EXPECT_EQ(failure.curlCode(), 60)
                              << failure.what(); // CURLE_PEER_FAILED_VERIFICATION
                      });
}

TEST(Tls, ServerRefusesAKeyThatIsNoKey)
{
    const std::string bogus = vek::test::tempDir() + "/bogus-key.pem";
    std::ofstream(bogus) << "not a key\n";
    // The key file exists but holds no key; the second check names a certificate with no key at
    // all. Either way the constructor must throw rather than leave a server running without TLS.
    EXPECT_THROW(WebServerProcess({"--cert", certificates().good.certificate, "--key", bogus}),
                 std::runtime_error);
    EXPECT_THROW(WebServerProcess({"--cert", certificates().good.certificate}), std::runtime_error);
}

} // namespace
