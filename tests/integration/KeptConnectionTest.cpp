// The HTTP client's kept connection against a loopback server that closes its connections at
// chosen points: a connection closed while idle is replaced without a failure, and a request is
// never sent twice.
#include "platform/core/base/Exception.h"
#include "platform/core/http/HttpClient.h"

#include "support/ExpectThrowKind.h"
#include "support/LoopbackSockets.h"
#include "support/RowName.h"
#include "support/UnderWine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vek::test::closeSocket;
using vek::test::kNoSocket;
using vek::test::SocketHandle;

/// What the server does with one request (counted from 1 over all its connections).
enum class Step {
    Answer,              ///< answers and keeps the connection
    AnswerThenIdleClose, ///< answers, then closes the connection 100 ms later
    CloseAfterHeaders,   ///< closes once the headers are in, before reading the body
    CloseWithoutAnswer,  ///< reads the whole request and closes without a byte of answer
    AnswerHalf,          ///< announces the answer, sends half of it and closes
    /// answers with "Keep-Alive: timeout=2"; a request that comes a second or more later is
    /// taken for one that crossed the server's close: the connection closes, nothing is read
    AnswerAnnouncingTheIdleLimit,
};

/// A loopback HTTP/1.1 server on one thread that keeps connections open (HTTP/1.1's default)
/// and follows a script of steps, one per request. It records each whole request's body and
/// the connections it accepted.
class ScriptedServer
{
public:
    explicit ScriptedServer(std::map<int, Step> script) : m_script(std::move(script))
    {
        m_listener = vek::test::listenOnLoopback(16, m_port);
        m_thread = std::thread([this] { run(); });
    }

    ~ScriptedServer()
    {
        m_stop = true;
        m_thread.join();
        for (const Connection& connection : m_connections)
            closeSocket(connection.socket);
        closeSocket(m_listener);
    }

    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/vek/sql"; }

    // Returns a copy made under the lock, since the server thread may append while the test reads.
    std::vector<std::string> bodies() const
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    int connectionsAccepted() const { return m_accepted; }

private:
    struct Connection
    {
        SocketHandle socket = kNoSocket;
        std::string input;
        // The default is a time never reached, so run() closes a connection by time only once an
        // answer has set this.
        Clock::time_point closeAt = Clock::time_point::max();
        // Unlike closeAt, passing this time closes nothing by itself; it takes effect when
        // readFrom() next finds something on the socket.
        Clock::time_point expiresAt = Clock::time_point::max();
        bool closed = false;
    };

    void run()
    {
        while (!m_stop) {
            std::vector<vek::test::PollEntry> watched{{m_listener, POLLIN, 0}};
            for (const Connection& connection : m_connections)
                watched.push_back({connection.socket, POLLIN, 0});
            vek::test::pollSockets(watched.data(), watched.size(), 10);
            if (watched[0].revents & POLLIN) {
                const SocketHandle accepted = ::accept(m_listener, nullptr, nullptr);
                if (accepted != kNoSocket) {
                    Connection connection;
                    connection.socket = accepted;
                    m_connections.push_back(std::move(connection));
                    ++m_accepted;
                }
            }
            for (std::size_t i = 0; i + 1 < watched.size(); ++i)
                if (watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR))
                    readFrom(m_connections[i]);
            const Clock::time_point now = Clock::now();
            for (Connection& connection : m_connections)
                if (!connection.closed && now >= connection.closeAt)
                    closeConnection(connection);
            std::erase_if(m_connections, [](const Connection& c) { return c.closed; });
        }
    }

    void readFrom(Connection& connection)
    {
        char buffer[4096];
        const long got = vek::test::receiveSome(connection.socket, buffer, sizeof buffer);
        if (got <= 0 || Clock::now() >= connection.expiresAt) {
            closeConnection(connection);
            return;
        }
        connection.input.append(buffer, static_cast<std::size_t>(got));
        while (!connection.closed) {
            const std::size_t end = connection.input.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            const Step step = stepOf(m_started + 1);
            if (step == Step::CloseAfterHeaders) {
                ++m_started;
                closeConnection(connection);
                return;
            }
            const std::size_t length = contentLength(connection.input.substr(0, end));
            if (connection.input.size() < end + 4 + length)
                return;
            ++m_started;
            const std::string body = connection.input.substr(end + 4, length);
            {
                std::lock_guard lock(m_mutex);
                m_bodies.push_back(body);
            }
            connection.input.erase(0, end + 4 + length);
            answer(connection, step, "answer to " + body);
        }
    }

    Step stepOf(int request) const
    {
        const auto found = m_script.find(request);
        return found == m_script.end() ? Step::Answer : found->second;
    }

    // Header names are case-insensitive, hence the lower-casing. The 15 skips "content-length:",
    // and stoul passes over the space and stops at the line's end. Without the header the body
    // counts as empty.
    static std::size_t contentLength(std::string headers)
    {
        std::transform(headers.begin(), headers.end(), headers.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t at = headers.find("content-length:");
        return at == std::string::npos ? 0 : std::stoul(headers.substr(at + 15));
    }

    void answer(Connection& connection, Step step, const std::string& body)
    {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n";
        switch (step) {
        case Step::CloseWithoutAnswer:
            closeConnection(connection);
            return;
        case Step::AnswerHalf:
            // The header announces the full length: for statement 2 the body has 41 bytes, of
            // which 20 are sent before the close.
            send(connection, head + body.substr(0, body.size() / 2));
            closeConnection(connection);
            return;
        case Step::AnswerThenIdleClose:
            send(connection, head + body);
            connection.closeAt = Clock::now() + 100ms;
            return;
        case Step::AnswerAnnouncingTheIdleLimit:
            // The status line of head is cut off and written anew so that the Keep-Alive header
            // can follow it.
            send(connection, "HTTP/1.1 200 OK\r\nKeep-Alive: timeout=2, max=100\r\n" +
                                 head.substr(head.find("\r\n") + 2) + body);
            connection.expiresAt = Clock::now() + 1s;
            return;
        default:
            send(connection, head + body);
            return;
        }
    }

    static void send(const Connection& connection, const std::string& bytes)
    {
        vek::test::sendAll(connection.socket, bytes);
    }

    static void closeConnection(Connection& connection)
    {
        if (connection.closed)
            return;
        closeSocket(connection.socket);
        connection.closed = true;
    }

    const std::map<int, Step> m_script;
    SocketHandle m_listener = kNoSocket;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Used by the server thread alone until the destructor has joined it, hence no lock; the same
    // holds for m_started.
    std::vector<Connection> m_connections;
    std::atomic<int> m_accepted{0};
    int m_started = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_bodies;
};

struct KeptCase
{
    const char* name;
    /// Whether the row needs the client to drop a connection of its own accord, which wine's
    /// WinHTTP cannot: it keeps one pool of connections for the whole process.
    bool needsOwnPool = false;
    std::map<int, Step> script;
    /// Per request: the pause before it, whether it is answered.
    std::vector<std::pair<std::chrono::milliseconds, bool>> requests;
    /// The numbers of the statements the server received whole, in order.
    std::vector<int> received;
    /// The connections opened; 0 where it does not matter (libcurl may open one for a resend
    /// that is then refused).
    int connections;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of KeptCase.
void PrintTo(const KeptCase& row, std::ostream* out)
{
    *out << row.name;
}

const KeptCase kKeptCases[] = {
    {"OneConnectionCarriesEveryRequest",
     false,
     {},
     {{0ms, true}, {0ms, true}, {0ms, true}},
     {1, 2, 3},
     1},
    {"ConnectionClosedWhileIdleIsReplaced",
     false,
     {{1, Step::AnswerThenIdleClose}, {2, Step::AnswerThenIdleClose}},
     {{0ms, true}, {300ms, true}, {300ms, true}},
     {1, 2, 3},
     3},
    {"ConnectionClosedAfterTheWholeRequestIsNotSentAgain",
     false,
     {{2, Step::CloseWithoutAnswer}},
     {{0ms, true}, {0ms, false}, {0ms, true}},
     {1, 2, 3},
     0},
    {"ConnectionClosedBeforeTheBodyIsNotSentAgain",
     false,
     {{2, Step::CloseAfterHeaders}},
     {{0ms, true}, {0ms, false}, {0ms, true}},
     {1, 3},
     0},
    {"HalfAnswerIsAFailureAndNotSentAgain",
     false,
     {{2, Step::AnswerHalf}},
     {{0ms, true}, {0ms, false}, {0ms, true}},
     {1, 2, 3},
     2},
    {"ConnectionNearTheServersIdleLimitIsNotReused",
     true,
     {{1, Step::AnswerAnnouncingTheIdleLimit}, {2, Step::AnswerAnnouncingTheIdleLimit}},
     {{0ms, true}, {300ms, true}, {1300ms, true}},
     {1, 2, 3},
     2},
    {"FirstConnectionClosedWithoutAnswerIsNotSentAgain",
     false,
     {{1, Step::CloseWithoutAnswer}},
     {{0ms, false}, {0ms, true}},
     {1, 2},
     2},
};

// The body of statement number as the client sends it.
std::string encoded(int number)
{
    // Form encoding turns spaces into "+" and "$" into "%24", and a "&" ends the field: 1 gives
    // "q=select+1+from+rdb%24database&".
    return "q=select+" + std::to_string(number) + "+from+rdb%24database&";
}

class KeptConnection : public ::testing::TestWithParam<KeptCase>
{
};

TEST_P(KeptConnection, ReplacedWhenClosedAndNoStatementSentTwice)
{
    const KeptCase& row = GetParam();
    if (row.needsOwnPool && vek::test::underWine())
        GTEST_SKIP() << "wine's WinHTTP shares its kept connections across the process";
    ScriptedServer server(row.script);
    vek::HttpClient client;
    client.setConnectTimeout(5s);
    client.setTimeout(10s);
    for (std::size_t i = 0; i < row.requests.size(); ++i) {
        const auto [pause, answered] = row.requests[i];
        std::this_thread::sleep_for(pause);
        const int number = static_cast<int>(i + 1);
        const std::string statement = "q=select " + std::to_string(number) + " from rdb$database";
        SCOPED_TRACE("request " + std::to_string(number));
        if (answered) {
            EXPECT_EQ(client.post(server.url(), {statement}), "answer to " + encoded(number));
        } else {
            EXPECT_THROW(client.post(server.url(), {statement}), vek::EHttpError);
        }
    }
    std::vector<std::string> wanted;
    for (const int number : row.received)
        wanted.push_back(encoded(number));
    EXPECT_EQ(server.bodies(), wanted);
    EXPECT_EQ(client.connectionsOpened(), static_cast<std::size_t>(server.connectionsAccepted()));
    if (row.connections > 0) {
        EXPECT_EQ(server.connectionsAccepted(), row.connections);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KeptConnection, ::testing::ValuesIn(kKeptCases), vek::test::byName);

TEST(KeptConnection, RefusedResendSaysTheRequestWasNotSentAgain)
{
    ScriptedServer server({{2, Step::CloseWithoutAnswer}});
    vek::HttpClient client;
    client.setConnectTimeout(5s);
    client.setTimeout(10s);
    client.post(server.url(), {"q=update orders set paid = 1"});
    EXPECT_THROW_KIND(client.post(server.url(), {"q=update orders set paid = 2"}), vek::EHttpError,
                      ::testing::HasSubstr("not sent again"));
    EXPECT_EQ(server.bodies().size(), 2u);
}

} // namespace
