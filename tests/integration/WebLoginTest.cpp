/*
 * Tests the login that TInfoIBDatabase makes through a web server when it is connected. The
 * settings file named by VEK_INI turns this on and gives the address, so a test writes that file
 * first, then calls setConnected(true) and checks the connection state, the requests received and
 * the boxes shown. Most tests talk to an HTTP server inside the process whose answer, status and
 * redirect they choose. A raw TCP listener covers silence and foreign protocols, and a last
 * fixture logs in to a real server process backed by Firebird.
 */
#include "data/InfoIBDatabase.h"
#include "platform/core/base/Exception.h"

#include "support/DatabaseFile.h"
#include "support/ExpectThrowKind.h"
#include "support/LocalHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/RecordingMessageSeam.h"
#include "support/RowName.h"
#include "support/ScopedVariable.h"
#include "support/ServerAccount.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using vek::EHttpError;
using vek::TInfoIBDatabase;
using vek::test::RecordingMessageSeam;

// The blank and the exclamation mark make this a value that form encoding has to change. The tests
// also search error texts and the server's log for it.
constexpr const char* kPassword = "Pass-Word 9!";
// The accented letters are single bytes. The letter after each escape is not a hex digit, or it
// would be read as part of the escape.
const std::string kRefused = "N\xE3o foi poss\xEDvel conectar. Usu\xE1rio/Senha inv\xE1lidos";

struct Received
{
    std::string path;
    std::string contentType;
    std::string body;
};

// A loopback web server whose login answer each test chooses, recording what it receives.
class WebLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_http.server().Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            // The handler runs on a server thread, so what it records and the answer it gives are
            // handled under the lock.
            std::lock_guard lock(m_mutex);
            m_received.push_back({request.path, request.get_header_value("Content-Type"), request.body});
            response.status = m_status;
            // The header is left out unless a test sets a target, so the plain error answers do
            // not look like redirects.
            if (!m_location.empty())
                response.set_header("Location", m_location);
            response.set_content(m_answer, "text/html");
        });
        // The login itself is a POST, so a GET can only come from a redirect being followed. It
        // answers "true" so that following one would log in and be noticed.
        m_http.server().Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            ++m_followed;
            response.set_content("true", "text/html");
        });
        m_http.start();
        m_settings = (std::filesystem::path(vek::test::tempDir()) / "VEK.ini").string();
        // The variable is set before the first connect, which is when the settings file is looked
        // up.
        m_iniVariable.emplace("VEK_INI", m_settings);
        writeSettings("[General]\nWebServerActive=1\nURLBase=" + m_http.url() + "\n");
        m_database.setAlwaysConnected(true);
        m_database.setDatabaseName("server:/dados/base.gdb");
        m_database.setParams({"user_name=ana maria", std::string("password=") + kPassword});
        m_database.setRequestLimits(5000ms, 10s);
    }

    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // text is on disk before the next connect reads it.
    void writeSettings(const std::string& text)
    {
        std::ofstream(m_settings, std::ios::binary | std::ios::trunc) << text;
    }

    // Copies the list under the lock, so the caller can look through it while the server keeps
    // running.
    std::vector<Received> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    vek::test::LocalHttpServer m_http;
    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::string m_answer = "true";
    int m_status = 200;
    std::string m_location;
    int m_followed = 0;
    std::string m_settings;
    // Optional because the path is known only in SetUp; the variable then stays set for as long as
    // the fixture lives.
    std::optional<vek::test::ScopedVariable> m_iniVariable;
    RecordingMessageSeam m_boxes;
    // Declared last and so destroyed first, while the server, the variable and the message seam
    // still exist.
    TInfoIBDatabase m_database{nullptr};
};

// The two results are separate, because an answer can fail to log in without showing a box.
struct AnswerCase
{
    const char* name;
    const char* answer;
    bool loggedIn;
    bool box;
};

// The whole answer is compared without regard to case and without trimming. "TRUE" logs in, but
// "true\n" does not; "false\r" does not even count as a refusal, so it shows no box.
const AnswerCase kAnswers[] = {
    {"LowerTrue", "true", true, false},
    {"UpperTrue", "TRUE", true, false},
    {"MixedTrue", "True", true, false},
    {"LowerFalse", "false", false, true},
    {"UpperFalse", "FALSE", false, true},
    {"TrueWithLineBreak", "true\n", false, false},
    {"TrueWithBlank", " true", false, false},
    {"Empty", "", false, false},
    {"Other", "yes", false, false},
    {"FalseWithCarriageReturn", "false\r", false, false},
};

class LoginAnswers : public WebLogin, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(LoginAnswers, DecideTheConnectionAndTheBox)
{
    m_answer = GetParam().answer;
    // Counts the event from zero, since it is expected once in each row, for refused logins as
    // well as accepted ones.
    int afterConnect = 0;
    m_database.afterConnect = [&](vek::TCustomConnection&) { ++afterConnect; };
    m_database.setConnected(true);
    EXPECT_EQ(m_database.connected(), GetParam().loggedIn);
    // A web login marks the component as connected without attaching to the database itself.
    EXPECT_FALSE(m_database.attached());
    EXPECT_EQ(afterConnect, 1);
    ASSERT_EQ(received().size(), 1u);
    if (GetParam().box) {
        ASSERT_EQ(m_boxes.requests.size(), 1u);
        EXPECT_EQ(m_boxes.requests[0].kind, vek::MessageKind::Error);
        EXPECT_EQ(m_boxes.requests[0].buttons, vek::ButtonOk);
        // The server's answer is shown as it came: for "FALSE" the second line of the box keeps
        // its capitals.
        EXPECT_EQ(m_boxes.requests[0].text, kRefused + "\r" + GetParam().answer);
    } else {
        EXPECT_TRUE(m_boxes.requests.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LoginAnswers, ::testing::ValuesIn(kAnswers), vek::test::byName);

TEST_F(WebLogin, PostsTheThreeFieldsFormEncoded)
{
    // The parameter name is in capitals here and in small letters in the fixture, and both must be
    // found. An empty password still sends its field, as "p=&".
    m_database.setParams({"USER_NAME=ana maria", "password="});
    m_database.setConnected(true);
    const auto requests = received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/ivekwebserver.dll/login");
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
    // The database name goes out whole, server part included, with ":" as %3A, "/" as %2F and "."
    // as %2E.
    EXPECT_EQ(requests[0].body, "db=server%3A%2Fdados%2Fbase%2Egdb&u=ana+maria&p=&");
}

TEST_F(WebLogin, MissingParameterLinesSendEmptyFields)
{
    // With no parameter lines the login is still sent, and the three field names stay in the body
    // with empty values for user and password.
    m_database.setParams({});
    m_database.setConnected(true);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].body, "db=server%3A%2Fdados%2Fbase%2Egdb&u=&p=&");
}

TEST_F(WebLogin, AddressEndingInSlashGivesADoubledSlash)
{
    // The login path is appended to the address unchanged, so this slash and the path's own both
    // arrive.
    writeSettings("[General]\nWebServerActive=1\nURLBase=" + m_http.url() + "/\n");
    m_database.setConnected(true);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].path, "//ivekwebserver.dll/login");
}

TEST_F(WebLogin, NeverGoesThroughTheProxy)
{
    // The configured proxy and the environment's proxy variables both point at a dead port.
    ASSERT_NE(std::getenv("http_proxy"), nullptr);
    // Nothing answers at the configured proxy, so a login that reaches the test server can only
    // have gone there directly.
    writeSettings("[General]\nWebServerActive=1\nURLBase=" + m_http.url()
                  + "\nProxyEnabled=1\nProxyHost=127.0.0.1\nProxyPorta=9\n");
    m_database.setConnected(true);
    // Shows that the proxy setting was read and is on; without this check, a setting that was
    // missed would pass the test as well.
    EXPECT_TRUE(m_database.infoMultiTierProps()->useProxy());
    EXPECT_TRUE(m_database.connected());
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(WebLogin, SecondConnectSendsNothingAndReadsNoFile)
{
    m_database.setConnected(true);
    ASSERT_TRUE(m_database.connected());
    // Turned off while connected. If the second connect read the file, active() would become
    // false.
    writeSettings("[General]\nWebServerActive=0\n");
    m_database.setConnected(true);
    EXPECT_EQ(received().size(), 1u);
    EXPECT_TRUE(m_database.infoMultiTierProps()->active());
    EXPECT_TRUE(m_database.connected());
}

// A refusal must leave nothing behind that blocks the next attempt: the second connect sends a new
// request, and the single box belongs to the first.
TEST_F(WebLogin, RefusedLoginTriesAgainOnTheNextConnect)
{
    m_answer = "false";
    m_database.setConnected(true);
    EXPECT_FALSE(m_database.connected());
    m_answer = "true";
    m_database.setConnected(true);
    EXPECT_TRUE(m_database.connected());
    EXPECT_EQ(received().size(), 2u);
    EXPECT_EQ(m_boxes.requests.size(), 1u);
}

TEST_F(WebLogin, DisconnectSendsNothing)
{
    m_database.setConnected(true);
    // Disconnecting changes only the local state, so the one request counted below is the login.
    m_database.setConnected(false);
    EXPECT_FALSE(m_database.connected());
    EXPECT_EQ(received().size(), 1u);
}

// An empty location means that no redirect header is sent. The expected status of a redirect is
// its own code, because it is reported and not followed.
struct FailureCase
{
    const char* name;
    int status;
    const char* location;
    long expectedStatus;
};

const FailureCase kFailures[] = {
    {"ServerError", 500, "", 500},
    {"NotFound", 404, "", 404},
    {"Redirect", 302, "/elsewhere", 302},
    {"PermanentRedirect", 301, "/elsewhere", 301},
};

class LoginFailures : public WebLogin, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(LoginFailures, RaiseTheHttpErrorAndStayDisconnected)
{
    m_status = GetParam().status;
    m_location = GetParam().location;
    // The body would log in if the status were ignored, so staying disconnected shows that the
    // status is checked first.
    m_answer = "true";
    EXPECT_THROW_KIND(
        m_database.setConnected(true), EHttpError, ::testing::_, [&](const EHttpError& failure) {
            EXPECT_EQ(failure.httpStatus(), GetParam().expectedStatus);
            // The error text may be shown or logged, so it must not contain the password, though
            // it has to name the status.
            EXPECT_EQ(std::string(failure.what()).find(kPassword), std::string::npos);
            EXPECT_NE(std::string(failure.what()).find(std::to_string(GetParam().status)),
                      std::string::npos)
                << failure.what();
        });
    EXPECT_FALSE(m_database.connected());
    EXPECT_EQ(m_followed, 0);
    EXPECT_TRUE(m_boxes.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, LoginFailures, ::testing::ValuesIn(kFailures), vek::test::byName);

TEST_F(WebLogin, ClosedPortRaisesTheConnectionError)
{
    // Taken before the stop, so the settings point to a port where nothing listens any more.
    const std::string url = m_http.url();
    m_http.stop();
    writeSettings("[General]\nWebServerActive=1\nURLBase=" + url + "\n");
    EXPECT_THROW_KIND(m_database.setConnected(true), EHttpError, ::testing::_,
                      [&](const EHttpError& failure) {
                          EXPECT_EQ(failure.curlCode(), 7); // CURLE_COULDNT_CONNECT
                          // No answer arrived, so there is no status to report and the value is
                          // zero.
                          EXPECT_EQ(failure.httpStatus(), 0);
                          EXPECT_EQ(std::string(failure.what()).find(kPassword), std::string::npos);
                      });
    EXPECT_FALSE(m_database.connected());
}

// A TCP listener on 127.0.0.1 that counts the connections it is offered and keeps what they
// send: whatever speaks to it, no HTTP server answers. It hangs up after a moment, or with
// holdOpen keeps every connection open, silent, until it is destroyed.
class RawListener
{
public:
    explicit RawListener(bool holdOpen = false) : m_holdOpen(holdOpen)
    {
        // The socket is listening and the port is known before the thread starts, so a test can
        // use port() as soon as the constructor returns.
        m_socket = vek::test::listenOnLoopback(4, m_port);
        m_thread = std::thread([this] { run(); });
    }
    ~RawListener()
    {
        // The thread has to end before the sockets are closed, because it still uses them. Once it
        // is joined, m_held can be read without a lock.
        m_stop = true;
        m_thread.join();
        for (const int peer : m_held)
            ::close(peer);
        ::close(m_socket);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections; }
    std::string received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void run()
    {
        while (!m_stop) {
            // Waits at most 50 ms at a time, so the loop sees m_stop soon after it is set instead
            // of blocking in accept.
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int peer = ::accept(m_socket, nullptr, nullptr);
            if (peer < 0)
                continue;
            ++m_connections;
            if (m_holdOpen) {
                // The connection is kept but not read, so received() stays empty in this mode. The
                // destructor closes it.
                m_held.push_back(peer);
                continue;
            }
            // Read for a moment, answer nothing, and hang up.
            for (int i = 0; i < 10; ++i) {
                // Ten rounds of up to 50 ms each: a silent peer is dropped after about half a
                // second.
                pollfd data{peer, POLLIN, 0};
                if (::poll(&data, 1, 50) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t count = ::recv(peer, buffer, sizeof buffer, 0);
                // Zero means that the peer has closed its side and a negative count is an error;
                // either way there is nothing more to read.
                if (count <= 0)
                    break;
                std::lock_guard lock(m_mutex);
                m_received.append(buffer, static_cast<std::size_t>(count));
            }
            ::close(peer);
        }
    }

    bool m_holdOpen;
    std::vector<int> m_held;
    int m_socket = -1;
    int m_port = 0;
    // Atomic, because the test's thread and the listener's thread use these two without the mutex.
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_connections = 0;
    std::mutex m_mutex;
    std::string m_received;
    // The last member, so that everything the thread uses is already built when it starts.
    std::thread m_thread;
};

// A server that accepts the connection and never answers: the login gives up once nothing has
// arrived for its stall limit, instead of holding the screen for good.
TEST_F(WebLogin, AServerThatNeverAnswersEndsTheLoginAtItsStallLimit)
{
    // Holding the connection open matters: a hang-up would end the login at once and the limit
    // would not be tested.
    RawListener listener(true);
    writeSettings("[General]\nWebServerActive=1\nURLBase=http://127.0.0.1:" +
                  std::to_string(listener.port()) + "\n");
    // The second value is the stall limit. It is kept to one second so that the test is short.
    m_database.setRequestLimits(2000ms, 1s);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW_KIND(
        m_database.setConnected(true), EHttpError, ::testing::_, [&](const EHttpError& failure) {
            EXPECT_EQ(failure.curlCode(), 28) << failure.what(); // CURLE_OPERATION_TIMEDOUT
        });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Far above the one-second limit, so a slow machine does not fail the test while a login
    // without a limit still would.
    EXPECT_LT(seconds, 20.0);
    EXPECT_FALSE(m_database.connected());
    // One connection shows that the login was not tried again after the timeout.
    EXPECT_EQ(listener.connections(), 1);
}

// A login answered with more than the answer limit: the request stops, nothing logged in.
TEST_F(WebLogin, AnAnswerPastTheAnswerLimitEndsTheLogin)
{
    // One byte too many: 1 MB is 1,048,576 bytes here and the answer has 1,048,577.
    m_answer = std::string((std::size_t{1} << 20) + 1, 't');
    const vek::test::ScopedVariable limit("VEK_ANSWER_LIMIT_MB", "1");
    EXPECT_THROW_KIND(m_database.setConnected(true), EHttpError,
                      "The answer is larger than the limit of 1 MB allows");
    EXPECT_FALSE(m_database.connected());
}

struct SchemeCase
{
    const char* name;
    const char* scheme;
};

const SchemeCase kSchemes[] = {
    {"Smtp", "smtp"}, {"Telnet", "telnet"}, {"Ftp", "ftp"},
    {"Dict", "dict"}, {"Gopher", "gopher"}, {"UpperCaseFile", "FILE"},
};

class LoginSchemes : public WebLogin, public ::testing::WithParamInterface<SchemeCase>
{
};

// A settings file whose address names another protocol: the user name and password go
// nowhere, and the failure names the scheme.
TEST_P(LoginSchemes, OtherThanHttpAreRefusedBeforeAnythingIsSent)
{
    // Listens where the foreign address points, so that even a connection without any data would
    // be counted.
    RawListener listener;
    const std::string scheme = GetParam().scheme;
    std::string address = scheme + "://127.0.0.1:" + std::to_string(listener.port());
    if (scheme == "FILE") {
        // A file that answers "true" as a web server would.
        const std::string answer = (std::filesystem::path(vek::test::tempDir()) / "answer").string();
        std::ofstream(answer, std::ios::binary | std::ios::trunc) << "true";
        // The closing "?" turns the login path appended later into a query, so the address still
        // names the file itself. If the scheme were let through, the file's "true" would log in.
        address = scheme + "://" + answer + "?";
    }
    writeSettings("[General]\nWebServerActive=1\nURLBase=" + address + "\n");
    // The message names the scheme in small letters, so "FILE" is expected as "file".
    std::string lowered = scheme;
    // Changes only A to Z, whatever the locale is.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    EXPECT_THROW_KIND(m_database.setConnected(true), EHttpError,
                      "The address's scheme \"" + lowered + "\" is not allowed: use http or https",
                      [](const EHttpError& failure) {
                          EXPECT_EQ(failure.curlCode(), 1); // CURLE_UNSUPPORTED_PROTOCOL
                      });
    EXPECT_FALSE(m_database.connected());
    // The refusal comes before any connection is made, not merely before the form is sent.
    EXPECT_EQ(listener.connections(), 0);
    // The user name as it would look in the form body, with its blank as "+".
    EXPECT_EQ(listener.received().find("ana+maria"), std::string::npos);
    EXPECT_TRUE(received().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, LoginSchemes, ::testing::ValuesIn(kSchemes), vek::test::byName);

TEST_F(WebLogin, HttpInUpperCaseAndAnAddressWithoutSchemeStillLogIn)
{
    const std::string port = std::to_string(m_http.port());
    // A scheme in capitals is accepted, and an address without one is taken as HTTP.
    for (const std::string& address : {"HTTP://127.0.0.1:" + port, "127.0.0.1:" + port}) {
        writeSettings("[General]\nWebServerActive=1\nURLBase=" + address + "\n");
        m_database.setConnected(true);
        EXPECT_TRUE(m_database.connected()) << address;
        // Without this the second round would find the component connected and would neither read
        // the new address nor send anything.
        m_database.setConnected(false);
    }
    EXPECT_EQ(received().size(), 2u);
}

// The reference web server over the Firebird server on loopback, which checks passwords.
class ReferenceServerLogin : public ::testing::Test
{
protected:
    /// Starts the server serving the database name, and the settings file that points to it.
    void start(const std::string& name)
    {
        // The server is started for one database name, which is why this takes a parameter and
        // each test calls it before connecting.
        m_server = std::make_unique<vek::test::WebServerProcess>(
            vek::test::ServedDatabases().database(name));
        m_settings = (std::filesystem::path(vek::test::tempDir()) / "VEK.ini").string();
        m_iniVariable.emplace("VEK_INI", m_settings);
        // The address has a path of its own, so the login is expected at
        // /vek/ivekwebserver.dll/login.
        std::ofstream(m_settings, std::ios::binary | std::ios::trunc)
            << "[General]\nWebServerActive=1\nURLBase=" << m_server->url() << "/vek\n";
    }

    std::unique_ptr<vek::test::WebServerProcess> m_server;
    std::string m_settings;
    std::optional<vek::test::ScopedVariable> m_iniVariable;
    RecordingMessageSeam m_boxes;
};

TEST_F(ReferenceServerLogin, AcceptsTheAccountAndRefusesAWrongPassword)
{
    vek::test::DatabaseFile file("weblogin");
    start(file.serverName());
    const auto account = vek::test::serverAccount();
    TInfoIBDatabase database(nullptr);
    database.setAlwaysConnected(true);
    database.setRequestLimits(5000ms, 20s);
    // The same name the server was started with.
    database.setDatabaseName(file.serverName());
    database.setParams({"user_name=" + account.user, "password=" + account.password});
    database.setConnected(true);
    EXPECT_TRUE(database.connected());
    EXPECT_TRUE(m_boxes.requests.empty());
    database.setConnected(false);

    // The same component is used again after disconnecting, so the accepted login must not carry
    // over to the wrong password.
    database.setParams({"user_name=" + account.user, std::string("password=") + kPassword});
    database.setConnected(true);
    EXPECT_FALSE(database.connected());
    ASSERT_EQ(m_boxes.requests.size(), 1u);
    EXPECT_EQ(m_boxes.requests[0].text, kRefused + "\rfalse");

    // One log line per request, naming the user and never a password. The server writes the
    // line after the answer has gone out: wait for it.
    std::string log = m_server->log();
    // Waits for up to 500 times 10 ms, about five seconds. Counting line ends means a line that is
    // only partly written does not count yet.
    for (int i = 0; i < 500 && std::count(log.begin(), log.end(), '\n') < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = m_server->log();
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("POST /vek/ivekwebserver.dll/login 200"), std::string::npos) << log;
    EXPECT_NE(log.find("u=" + account.user), std::string::npos) << log;
    // Neither the right password nor the wrong one may appear, and the two lines cover one login
    // with each.
    EXPECT_EQ(log.find(account.password), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

TEST_F(ReferenceServerLogin, UnknownDatabaseIsARefusal)
{
    // Configured, so that the refusal is Firebird's: the file is not there.
    const std::string absent = "127.0.0.1/" + vek::test::serverPort() + ":" +
                               vek::test::tempDir() + "/absent.fdb";
    // The server knows this name, but no file stands behind it, so the login fails when the
    // database is opened.
    start(absent);
    const auto account = vek::test::serverAccount();
    TInfoIBDatabase database(nullptr);
    database.setAlwaysConnected(true);
    database.setRequestLimits(5000ms, 20s);
    database.setDatabaseName(absent);
    database.setParams({"user_name=" + account.user, "password=" + account.password});
    database.setConnected(true);
    EXPECT_FALSE(database.connected());
    // A database that cannot be opened looks like a wrong password to the user: no exception, no
    // connection and one box.
    EXPECT_EQ(m_boxes.requests.size(), 1u);
}

} // namespace
