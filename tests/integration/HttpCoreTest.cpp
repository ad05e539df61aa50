// The web server's HTTP core on loopback, as hostile and careless clients use it: oversized and
// endless headers, bodies that are too large or never come, idle and slow connections by the
// hundred, clients that leave while their request runs, handlers that run out of time or memory,
// and a stop while a request is in flight. Each case is bounded in time.

#include "server/Cancellation.h"
#include "server/HttpServer.h"
#include "server/WebRouter.h"
#include "support/RawClient.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using vek::server::Cancellation;
using vek::server::FormFields;
using vek::server::HttpLimits;
using vek::server::HttpServer;
using vek::server::WebAnswer;
using vek::server::WebRouter;
using vek::test::RawClient;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// Form fields

struct FormCase
{
    const char* name;
    std::string body;
    std::vector<std::pair<std::string, std::string>> expected; // empty with refused
    bool refused = false;
};

const FormCase kForms[] = {
    {"EqualsInsideTheValueIsKept",
     "q=select codigo from clientes where codigo=1",
     {{"q", "select codigo from clientes where codigo=1"}}},
    {"EscapedEqualsAndAmpersand", "p=%3D%26x&u=a", {{"p", "=&x"}, {"u", "a"}}},
    {"PlusIsABlank", "q=select+1", {{"q", "select 1"}}},
    {"HighBytesDecode", "u=Jos%E9", {{"u", "Jos\xE9"}}},
    {"BrokenEscapeStaysAsItStands", "q=100%&z=%4", {{"q", "100%"}, {"z", "%4"}}},
    {"NameWithoutValueIsEmpty", "z&db=x", {{"z", ""}, {"db", "x"}}},
    {"FirstOfARepeatedNameWins", "db=a&db=b", {{"db", "a"}}},
    {"EmptyPairsAreSkipped", "&&u=a&&", {{"u", "a"}}},
    {"NulInTheStatementIsRefused", "q=select%00drop", {}, true},
    {"NulInTheDatabaseIsRefused", "db=/x.fdb%00.txt&q=select", {}, true},
    {"NulInTheUserIsRefused", "u=SYSDBA%00", {}, true},
    {"NulInThePasswordIsRefused", "p=%00", {}, true},
    {"NulInANameIsRefused", "d%00b=x", {}, true},
};

class FormBodies : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(FormBodies, AreReadAsTheFormEncodingHasThem)
{
    const FormCase& form = GetParam();
    const std::optional<FormFields> fields = vek::server::parseFormBody(form.body);
    if (form.refused) {
        EXPECT_FALSE(fields.has_value());
        return;
    }
    ASSERT_TRUE(fields.has_value());
    // Only the listed fields are looked up. has is asked besides value because a field sent
    // without a value must count as present, which its text alone would not show.
    for (const auto& [name, value] : form.expected) {
        EXPECT_TRUE(fields->has(name)) << name;
        EXPECT_EQ(fields->value(name), value) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FormBodies, ::testing::ValuesIn(kForms), vek::test::byName);

// ---------------------------------------------------------------------------------------------
// A server in this process, with a router whose handlers tell what they saw

/// What the handlers saw, for the test to wait on.
struct Observed
{
    // Guards started and cancelReasons, which handlers write on server threads while the test
    // waits.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> cancelReasons;
    int started = 0;

    void start()
    {
        std::lock_guard lock(mutex);
        ++started;
        changed.notify_all();
    }
    void cancelled(const std::string& reason)
    {
        std::lock_guard lock(mutex);
        cancelReasons.push_back(reason);
        changed.notify_all();
    }
    // done runs with the mutex held, so it may read the fields but must not call start or
    // cancelled, which would lock it again. It is tested before the first wait, so an event that
    // came early is not missed, and once more at the time-out, giving the result.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
};

class ServerInThisProcess
{
public:
    explicit ServerInThisProcess(HttpLimits limits = HttpLimits(), unsigned workers = 4)
    {
        m_router.add("echo", [](const FormFields& fields, Cancellation&) {
            return WebAnswer{200, "q=" + fields.value("q") + ";len=" + fields.value("n")};
        });
        m_router.add("wait", [this](const FormFields&, Cancellation& cancellation) {
            m_observed.start();
            // Stands for a statement: it runs until it is cancelled, ten seconds at most.
            const auto until = Clock::now() + 10s;
            while (!cancellation.cancelled() && Clock::now() < until)
                std::this_thread::sleep_for(5ms);
            m_observed.cancelled(cancellation.reason());
            return WebAnswer{200, "ended: " + cancellation.reason()};
        });
        m_router.add("brief", [](const FormFields&, Cancellation&) {
            std::this_thread::sleep_for(300ms);
            return WebAnswer{200, "done"};
        });
        m_router.add("big", [](const FormFields& fields, Cancellation&) {
            return WebAnswer{200, std::string(std::stoul(fields.value("mb")) << 20, 'x')};
        });
        m_router.add("hungry",
                     [](const FormFields&, Cancellation&) -> WebAnswer { throw std::bad_alloc(); });
        m_router.add(
            "strict",
            [](const FormFields&, Cancellation&) {
                return WebAnswer{200, "ran"};
            },
            [](const std::string& message) {
                return WebAnswer{200, "refused: " + message};
            });
        m_server = std::make_unique<HttpServer>(m_router, limits, workers);
        m_port = m_server->listen("127.0.0.1", 0);
        m_thread = std::thread([this] { m_server->run(); });
    }

    // stop must come first, or join would wait for a run that does not end. The HttpStop test has
    // already called stop by then, so a second call must do no harm.
    ~ServerInThisProcess()
    {
        m_server->stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    HttpServer& server() { return *m_server; }
    Observed& observed() { return m_observed; }

private:
    // Members die in reverse order, so the server goes before the router and the observations its
    // handlers use.
    WebRouter m_router;
    Observed m_observed;
    std::unique_ptr<HttpServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

std::string post(const std::string& action, const std::string& body,
                 const std::string& extraHeaders = "")
{
    return "POST /vek/mod/" + action + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           "Content-Type: application/x-www-form-urlencoded\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int statusOf(const std::string& answer)
{
    return vek::test::httpStatusOf(answer);
}

/// A valid request on a connection of its own: its status and how long the answer took.
std::pair<int, std::chrono::milliseconds> timedEcho(int port)
{
    const auto started = Clock::now();
    RawClient client(port);
    client.send(post("echo", "q=1"));
    const int status = statusOf(client.readAnswer(5s));
    return {status, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)};
}

// ---------------------------------------------------------------------------------------------
// Requests and answers

struct RouteCase
{
    const char* name;
    std::string request;
    int status;
    std::string bodyHas;
};

const RouteCase kRoutes[] = {
    {"HealthAnswersWhileItServes", "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", 200, "ok"},
    {"ActionGetsItsFields", post("echo", "q=select+a%3Db", ""), 200, "q=select a=b"},
    {"OriginIsRefused", post("echo", "q=1", "Origin: http://pagina.example\r\n"), 403, "web pages"},
    {"UnknownActionIsNotFound", post("nothing", "q=1"), 404, ""},
    {"ActionNeedsAModuleBeforeIt", "POST /echo HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404, ""},
    {"GetOfAnActionIsNotFound", "GET /vek/mod/echo HTTP/1.1\r\n\r\n", 404, ""},
    {"OtherContentTypeIsRefused",
     "POST /vek/mod/echo HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
     "2\r\n\r\n{}",
     415, ""},
    {"NulGetsTheActionsRefusal", post("strict", "q=a%00b"), 200,
     "refused: A form field holds a NUL"},
    {"BrokenRequestLineIsABadRequest", "NONSENSE\r\n\r\n", 400, ""},
    {"OutOfMemoryInAHandlerIs500", post("hungry", "q=1"), 500, "out of memory"},
};

class Routes : public ::testing::TestWithParam<RouteCase>
{
};

TEST_P(Routes, AnswerAsTheProtocolHasIt)
{
    ServerInThisProcess server;
    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.send(GetParam().request);
    const std::string answer = client.readAnswer();
    EXPECT_EQ(statusOf(answer), GetParam().status) << answer;
    EXPECT_NE(answer.find(GetParam().bodyHas), std::string::npos) << answer;
    // Whatever the request did, the server goes on serving others.
    EXPECT_EQ(timedEcho(server.port()).first, 200);
}

INSTANTIATE_TEST_SUITE_P(Table, Routes, ::testing::ValuesIn(kRoutes), vek::test::byName);

TEST(HttpCore, KeptConnectionCarriesRequestsOneAfterAnother)
{
    ServerInThisProcess server;
    RawClient client(server.port());
    // Two requests in one write: the second waits in the buffer for the first's answer.
    client.send(post("echo", "q=one") + post("echo", "q=two"));
    // Answers must come back in the order of the requests, each read taking exactly one.
    EXPECT_NE(client.readAnswer().find("q=one"), std::string::npos);
    EXPECT_NE(client.readAnswer().find("q=two"), std::string::npos);
    client.send(post("echo", "q=three"));
    const std::string third = client.readAnswer();
    EXPECT_NE(third.find("q=three"), std::string::npos);
    // The client learns how long the server keeps an idle connection.
    EXPECT_NE(third.find("Keep-Alive: timeout=5\r\n"), std::string::npos) << third;
}

TEST(HttpCore, ExpectContinueGetsTheBodyIn)
{
    ServerInThisProcess server;
    RawClient client(server.port());
    const std::string body = "q=" + std::string(2 * 1024 * 1024, 'x');
    client.send("POST /vek/mod/echo HTTP/1.1\r\nHost: x\r\nContent-Type: "
                "application/x-www-form-urlencoded\r\nExpect: 100-continue\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(statusOf(client.readAnswer(2s)), 100);
    client.send(body);
    const std::string answer = client.readAnswer(10s);
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_NE(answer.find("q=xxxx"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Limits

TEST(HttpLimits, MillionsOfHeaderLinesAre431AndTheServerGoesOn)
{
    ServerInThisProcess server;
    RawClient client(server.port());
    client.send("POST /vek/mod/echo HTTP/1.1\r\nHost: x\r\n");
    // Two million tiny lines, 12 MB; the server answers once its limit is passed and closes,
    // so the sending stops early.
    const std::string lines = [] {
        std::string chunk;
        for (int i = 0; i < 10000; ++i)
            chunk += "a: b\r\n";
        return chunk;
    }();
    // A chunk is 10000 lines of 6 bytes, 60000 in all. No blank line ever ends the headers, so the
    // 431 can come only from a limit, not from a complete request.
    for (int chunk = 0; chunk < 200 && client.send(lines); ++chunk) {
    }
    const std::string answer = client.readAnswer(5s);
    EXPECT_EQ(statusOf(answer), 431) << answer.substr(0, 200);
    EXPECT_EQ(timedEcho(server.port()).first, 200);
}

TEST(HttpLimits, ManyHeaderFieldsWithinTheBytesAre431)
{
    HttpLimits limits;
    limits.headerCount = 20;
    ServerInThisProcess server(limits);
    std::string headers;
    // With the Host, Content-Type and Content-Length that post adds, this request has 24 fields
    // against a limit of 20; the second one has 4.
    for (int i = 0; i < 21; ++i)
        headers += "X-" + std::to_string(i) + ": 1\r\n";
    RawClient client(server.port());
    client.send(post("echo", "q=1", headers));
    EXPECT_EQ(statusOf(client.readAnswer()), 431);
    RawClient within(server.port());
    within.send(post("echo", "q=1", "X-1: 1\r\n"));
    EXPECT_EQ(statusOf(within.readAnswer()), 200);
}

TEST(HttpLimits, HeadersThatTrickleInEndAtTheirTotalTime)
{
    HttpLimits limits;
    limits.headerTime = 800ms;
    ServerInThisProcess server(limits);
    RawClient slow(server.port());
    const auto started = Clock::now();
    slow.send("POST /vek/mod/echo HTTP/1.1\r\n");
    // A line every 100 ms would keep an idle time-out waiting for ever.
    bool open = true;
    // Forty rounds of 100 ms last about 4 seconds, five times the limit, so the loop ends even if
    // the server never closes.
    for (int i = 0; i < 40 && open; ++i) {
        open = slow.send("X-" + std::to_string(i) + ": 1\r\n");
        // At its time the connection is closed, with no answer.
        if (!slow.readUntilClosed(100ms).empty() || slow.closedByServer())
            break;
    }
    EXPECT_TRUE(slow.closedByServer());
    const auto took = Clock::now() - started;
    // The lower bound shows that the connection was not cut early; 100 ms of slack allows for a
    // server clock that started before this one.
    EXPECT_GE(took, 700ms);
    EXPECT_LT(took, 2500ms);
}

TEST(HttpLimits, BodyLargerThanTheLimitIsRefusedBeforeItIsSent)
{
    ServerInThisProcess server;
    RawClient client(server.port());
    // A gigabyte announced, of a content type the server does not read: answered at once.
    client.send("POST /vek/mod/echo HTTP/1.1\r\nHost: x\r\nContent-Type: "
                "application/x-www-form-urlencoded\r\nContent-Length: 1073741824\r\n\r\n");
    // No byte of the body is sent, so the refusal must rest on the announced 1073741824 bytes.
    const auto started = Clock::now();
    const std::string answer = client.readAnswer(3s);
    EXPECT_EQ(statusOf(answer), 413) << answer;
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_TRUE(client.waitClosed(4s));
}

TEST(HttpLimits, ChunkedBodyPastTheLimitIs413)
{
    HttpLimits limits;
    limits.bodyBytes = 64 * 1024;
    ServerInThisProcess server(limits);
    RawClient client(server.port());
    client.send("POST /vek/mod/echo HTTP/1.1\r\nHost: x\r\nContent-Type: "
                "application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Sizes are hexadecimal: 4000 is 16384 bytes. Four chunks make exactly 65536, the limit, and
    // the fifth passes it. With no length announced, the server has to count as it reads.
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
    for (int i = 0; i < 64 && client.send(chunk); ++i) {
    }
    EXPECT_EQ(statusOf(client.readAnswer(3s)), 413);
}

TEST(HttpLimits, BodyThatNeverEndsEndsAtItsTotalTime)
{
    HttpLimits limits;
    limits.bodyTime = 600ms;
    ServerInThisProcess server(limits);
    RawClient client(server.port());
    const auto started = Clock::now();
    client.send("POST /vek/mod/echo HTTP/1.1\r\nHost: x\r\nContent-Type: "
                "application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\nq=");
    // One byte per round keeps the connection active, yet at most 32 of the 100000 bytes arrive in
    // the 3 seconds, so only a limit on the total time can end it.
    for (int i = 0; i < 30 && !client.closedByServer(); ++i) {
        client.send("x");
        EXPECT_EQ(client.readUntilClosed(100ms), "");
    }
    EXPECT_TRUE(client.closedByServer());
    EXPECT_LT(Clock::now() - started, 2500ms);
}

TEST(HttpLimits, IdleKeptConnectionIsClosedAfterItsTime)
{
    HttpLimits limits;
    limits.idleTime = 300ms;
    ServerInThisProcess server(limits);
    RawClient client(server.port());
    client.send(post("echo", "q=1"));
    EXPECT_EQ(statusOf(client.readAnswer()), 200);
    const auto started = Clock::now();
    EXPECT_TRUE(client.waitClosed(3s));
    // Well below the 5 seconds announced with default limits, so it is the 300 ms set here that
    // applied.
    EXPECT_LT(Clock::now() - started, 1500ms);
}

TEST(HttpLimits, ConnectionsFromOneAddressPastTheLimitAreClosedAtOnce)
{
    HttpLimits limits;
    limits.connectionsPerAddress = 5;
    ServerInThisProcess server(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(std::make_unique<RawClient>(server.port()));
    // The first five are served, so they are in; the sixth is closed without an answer.
    for (auto& client : held) {
        client->send(post("echo", "q=1"));
        EXPECT_EQ(statusOf(client->readAnswer()), 200);
    }
    RawClient extra(server.port());
    extra.send(post("echo", "q=1"));
    EXPECT_TRUE(extra.waitClosed(2s));
    // One leaves: there is room again.
    held.pop_back();
    // Gives the server time to see the close and lower its count.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(timedEcho(server.port()).first, 200);
}

// At the limit of connections in all, the connection that has waited longest for its
// headers gives way to a new one; those whose requests run keep their places.
TEST(HttpLimits, AtTheConnectionLimitTheOldestWaitingGivesWay)
{
    HttpLimits limits;
    limits.connections = 8;
    limits.headerTime = 30s;
    limits.idleTime = 30s;
    ServerInThisProcess server(limits);
    // Two run a request until the stop; then three idle, one that answered and waits for its
    // next request, and two that sent half their headers.
    RawClient running1(server.port());
    RawClient running2(server.port());
    running1.send(post("wait", "q=1"));
    running2.send(post("wait", "q=2"));
    ASSERT_TRUE(server.observed().waitFor([&] { return server.observed().started == 2; }, 3s));
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_unique<RawClient>(server.port()));
        std::this_thread::sleep_for(20ms);
    }
    waiting.push_back(std::make_unique<RawClient>(server.port()));
    waiting.back()->send(post("echo", "q=kept"));
    EXPECT_EQ(statusOf(waiting.back()->readAnswer()), 200);
    // It waits anew once its answer is written, which may end after the client has read it.
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(std::make_unique<RawClient>(server.port()));
        waiting.back()->send("POST /vek/mod/echo HTTP/1.1\r\nHost: x\r\n");
        std::this_thread::sleep_for(20ms);
    }
    // Full: each new connection is served, and the oldest waiting one is closed for it. The
    // new ones stay, each waiting for its next request.
    std::vector<std::unique_ptr<RawClient>> fresh;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        fresh.push_back(std::make_unique<RawClient>(server.port()));
        fresh.back()->send(post("echo", "q=1"));
        EXPECT_EQ(statusOf(fresh.back()->readAnswer()), 200) << i;
        EXPECT_TRUE(waiting[i]->waitClosed(2s)) << i;
        for (std::size_t later = i + 1; later < waiting.size(); ++later)
            EXPECT_EQ(waiting[later]->readUntilClosed(10ms), "") << later;
    }
    for (auto& client : fresh) {
        EXPECT_EQ(client->readUntilClosed(10ms), "");
        EXPECT_FALSE(client->closedByServer());
    }
    // The running requests kept their places all along.
    for (RawClient* running : {&running1, &running2}) {
        EXPECT_EQ(running->readUntilClosed(10ms), "");
        EXPECT_FALSE(running->closedByServer());
    }
}

TEST(HttpLimits, AtTheConnectionLimitRunningRequestsKeepTheirPlaces)
{
    HttpLimits limits;
    limits.connections = 2;
    ServerInThisProcess server(limits);
    RawClient running1(server.port());
    RawClient running2(server.port());
    running1.send(post("wait", "q=1"));
    running2.send(post("wait", "q=2"));
    ASSERT_TRUE(server.observed().waitFor([&] { return server.observed().started == 2; }, 3s));
    RawClient past(server.port());
    past.send(post("echo", "q=1"));
    EXPECT_TRUE(past.waitClosed(2s));
    EXPECT_FALSE(running1.closedByServer());
    EXPECT_FALSE(running2.closedByServer());
}

TEST(HttpLimits, FiveHundredIdleAndFiftySlowClientsLeaveRoomForAValidRequest)
{
    HttpLimits limits;
    limits.connectionsPerAddress = 1000;
    limits.headerTime = 60s;
    limits.idleTime = 60s;
    // The server takes the descriptors the system allows when it listens; both ends of 550
    // connections are in this process.
    ServerInThisProcess server(limits, 4);
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    if (descriptors.rlim_cur < 1300)
        GTEST_SKIP() << "this system allows " << descriptors.rlim_cur
                     << " descriptors, 1300 needed";
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 500; ++i) {
        idle.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<RawClient>(server.port()));
        slow.back()->send("POST /vek/mod/echo HTTP/1.1\r\n");
    }
    for (int round = 0; round < 5; ++round) {
        for (auto& client : slow)
            client->send("X-Slow: " + std::to_string(round) + "\r\n");
        const auto [status, took] = timedEcho(server.port());
        EXPECT_EQ(status, 200);
        EXPECT_LT(took, 1s);
    }
}

/// The headers of an upload of bytes to echo, its body left to come.
std::string uploadHeaders(std::size_t bytes)
{
    return "POST /vek/mod/echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(bytes) +
           "\r\n\r\nq=";
}

bool hasRetryAfter(const std::string& answer)
{
    return answer.find("\r\nRetry-After: 1\r\n") != std::string::npos;
}

TEST(HttpBudgets, BodiesStillArrivingPastTheirBudgetAre503)
{
    HttpLimits limits;
    limits.bodyBytes = 1 << 20;
    limits.arrivingBodyBytes = 4 << 20; // a quarter, one upload, per address
    limits.bodyTime = 1500ms;
    ServerInThisProcess server(limits);
    const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (const char* address : addresses) {
        stalled.push_back(std::make_unique<RawClient>(server.port(), address));
        stalled.back()->send(uploadHeaders(1 << 20) + std::string(512 * 1024, 'x'));
    }
    // No answer for them: they wait for the rest of their bodies.
    for (auto& client : stalled)
        EXPECT_EQ(client->readUntilClosed(100ms), "");
    // The budget is taken: a fifth upload, and a second one of the first address, are 503.
    for (const char* address : {"127.0.0.6", "127.0.0.2"}) {
        RawClient refused(server.port(), address);
        refused.send(uploadHeaders(1 << 20));
        const std::string answer = refused.readAnswer(3s);
        EXPECT_EQ(statusOf(answer), 503) << address << ": " << answer;
        EXPECT_TRUE(hasRetryAfter(answer)) << answer;
        EXPECT_NE(answer.find("bodies arriving"), std::string::npos) << answer;
    }
    // A request whose body came whole with its headers holds nothing while it arrives.
    EXPECT_EQ(timedEcho(server.port()).first, 200);
    // At their body time the stalled uploads end, and their part of the budget comes back.
    for (auto& client : stalled)
        EXPECT_TRUE(client->waitClosed(5s));
    RawClient later(server.port(), "127.0.0.6");
    later.send(uploadHeaders(1 << 20) + std::string((1 << 20) - 2, 'x'));
    const std::string answer = later.readAnswer(5s);
    EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 300);
}

TEST(HttpBudgets, AnswersNotReadPastTheirBudgetAre503UntilTheSendTimeDropsThem)
{
    HttpLimits limits;
    limits.unsentAnswerBytes = 32 << 20; // 8 MiB per address
    limits.bodyTime = 1500ms;
    ServerInThisProcess server(limits);
    // An answer of 16 MiB that its client does not read: its address is past its share.
    RawClient reader(server.port(), "127.0.0.2");
    reader.send(post("big", "mb=16"));
    std::this_thread::sleep_for(500ms);
    RawClient again(server.port(), "127.0.0.2");
    again.send(post("echo", "q=1"));
    const std::string refused = again.readAnswer(3s);
    EXPECT_EQ(statusOf(refused), 503) << refused;
    EXPECT_TRUE(hasRetryAfter(refused)) << refused;
    EXPECT_NE(refused.find("answers not yet sent"), std::string::npos) << refused;
    // Another address has room until the total is taken: two more unread answers take it.
    EXPECT_EQ(timedEcho(server.port()).first, 200);
    RawClient second(server.port(), "127.0.0.3");
    second.send(post("big", "mb=16"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(timedEcho(server.port()).first, 503);
    // A client that does not read is dropped at the send time, with its answer cut short;
    // the budget comes back.
    std::this_thread::sleep_for(2s);
    for (RawClient* client : {&reader, &second}) {
        const std::string got = client->readUntilClosed(3s);
        EXPECT_LT(got.size(), std::size_t{16} << 20);
        EXPECT_TRUE(client->closedByServer());
    }
    EXPECT_EQ(timedEcho(server.port()).first, 200);
    RawClient after(server.port(), "127.0.0.2");
    after.send(post("echo", "q=1"));
    EXPECT_EQ(statusOf(after.readAnswer(3s)), 200);
}

// ---------------------------------------------------------------------------------------------
// Cancellation, failures and the stop

TEST(HttpCancel, ClientThatHangsUpCancelsItsRequest)
{
    ServerInThisProcess server;
    {
        RawClient client(server.port());
        client.send(post("wait", "q=1"));
        ASSERT_TRUE(server.observed().waitFor([&] { return server.observed().started == 1; }, 3s));
    }
    const auto left = Clock::now();
    ASSERT_TRUE(
        server.observed().waitFor([&] { return !server.observed().cancelReasons.empty(); }, 3s));
    EXPECT_LT(Clock::now() - left, 1s);
    EXPECT_EQ(server.observed().cancelReasons[0], "the client closed the connection");
}

TEST(HttpCancel, RequestPastItsStatementTimeIsCancelledAndAnswered)
{
    HttpLimits limits;
    limits.runTime = 400ms;
    ServerInThisProcess server(limits);
    RawClient client(server.port());
    const auto started = Clock::now();
    client.send(post("wait", "q=1"));
    const std::string answer = client.readAnswer(5s);
    const auto took = Clock::now() - started;
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_NE(answer.find("ended: the statement ran longer than the limit of 400 ms"),
              std::string::npos)
        << answer;
    EXPECT_GE(took, 350ms);
    EXPECT_LT(took, 2s);
}

TEST(HttpStop, RequestInFlightIsAnsweredAndNewOnesFindNoServer)
{
    auto server = std::make_unique<ServerInThisProcess>();
    const int port = server->port();
    RawClient busy(port);
    busy.send(post("brief", "q=1"));
    RawClient idle(port);
    // brief runs for 300 ms, so after this pause it is under way with about 200 ms left when stop
    // comes.
    std::this_thread::sleep_for(100ms);
    server->server().stop();
    // The request that was running gets its answer; the idle connection is closed.
    const std::string answer = busy.readAnswer(3s);
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_NE(answer.find("done"), std::string::npos);
    EXPECT_TRUE(idle.waitClosed(2s));
    std::this_thread::sleep_for(100ms);
    RawClient late(port);
    // A late client may fail to connect, fail to send or find its connection closed; each counts
    // as finding no server.
    EXPECT_FALSE(late.connected() && late.send(post("echo", "q=1")) && !late.waitClosed(1s));
}

// The stop time cuts what is left: the running request is cancelled and answers so, the
// upload still arriving and the answer nobody reads are closed, and run() returns in time.
TEST(HttpStop, TheStopTimeCutsWhatIsLeft)
{
    HttpLimits limits;
    limits.stopTime = 1500ms;
    limits.bodyTime = 60s;
    auto server = std::make_unique<ServerInThisProcess>(limits);
    const int port = server->port();
    RawClient running(port);
    running.send(post("wait", "q=1"));
    ASSERT_TRUE(server->observed().waitFor([&] { return server->observed().started == 1; }, 3s));
    RawClient upload(port);
    upload.send(uploadHeaders(1 << 20) + std::string(1000, 'x'));
    RawClient unread(port);
    unread.send(post("big", "mb=64"));
    std::this_thread::sleep_for(300ms);
    const auto stopped = Clock::now();
    server->server().stop();
    const std::string answer = running.readAnswer(5s);
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_NE(answer.find("ended: the server stops"), std::string::npos) << answer;
    EXPECT_TRUE(upload.waitClosed(3s));
    EXPECT_EQ(upload.readUntilClosed(10ms), "");
    const std::string cut = unread.readUntilClosed(3s);
    EXPECT_LT(cut.size(), std::size_t{64} << 20);
    EXPECT_TRUE(unread.closedByServer());
    server.reset(); // run() has returned and the thread ended
    const auto took = Clock::now() - stopped;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 2500ms);
}

// A request whose headers come after the stop is answered 503 and never run, so that a
// balancer may send it to another server; one that sends nothing is closed.
TEST(HttpStop, RequestThatComesAfterTheStopIs503AndNotRun)
{
    auto server = std::make_unique<ServerInThisProcess>();
    const int port = server->port();
    RawClient opened(port);
    RawClient silent(port);
    RawClient busy(port);
    busy.send(post("brief", "q=1"));
    std::this_thread::sleep_for(100ms);
    server->server().stop();
    std::this_thread::sleep_for(100ms);
    opened.send(post("wait", "q=1"));
    const std::string answer = opened.readAnswer(3s);
    EXPECT_EQ(statusOf(answer), 503) << answer;
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer;
    EXPECT_NE(answer.find("the server is stopping"), std::string::npos) << answer;
    EXPECT_EQ(server->observed().started, 0);
    EXPECT_TRUE(opened.waitClosed(2s));
    EXPECT_TRUE(silent.waitClosed(2s));
    EXPECT_EQ(statusOf(busy.readAnswer(3s)), 200);
}

// The listener stays a moment after the stop with no connection left, and hands what it takes
// in to each I/O thread in turn: every one of them still answers (503), none has ended.
TEST(HttpStop, ConnectionsTakenInWhileTheListenerStaysAreAnswered)
{
    auto server = std::make_unique<ServerInThisProcess>();
    const int port = server->port();
    {
        // Served: the listener is taking connections in, and this one is gone when it stops.
        RawClient first(port);
        first.send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        ASSERT_EQ(statusOf(first.readAnswer(2s)), 200);
        ASSERT_TRUE(first.waitClosed(2s));
    }
    std::this_thread::sleep_for(50ms);
    server->server().stop();
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 8; ++i) {
        RawClient late(port);
        ASSERT_TRUE(late.connected()) << "connection " << i;
        late.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        const std::string answer = late.readAnswer(2s);
        EXPECT_EQ(statusOf(answer), 503) << "connection " << i << ": " << answer;
    }
}

} // namespace
