/*
 * Posts form fields through the HTTP client to a server on loopback and checks what arrived, what
 * came back and how a failure is reported. The fixture's server records each request and answers
 * with the status and text held in its members, so a test sets these before it posts and reads the
 * record after the post returns. The table tests start a server of their own, whose handler
 * follows the current row; one of them sends two requests on one client to show what the first
 * leaves behind. Handlers run on another thread than the test, so the records are written under a
 * mutex.
 */
#include "platform/core/http/HttpClient.h"
#include "platform/core/base/Exception.h"

#include "support/ExpectThrowKind.h"
#include "support/LocalHttpServer.h"
#include "support/ProxyProcess.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using vek::EHttpError;
using vek::HttpClient;

// Used both to start the proxy and to log in to it. kBasicCredentials belongs to this pair, so a
// change to either value needs that one changed too.
constexpr const char* kProxyUser = "vekproxy";
constexpr const char* kProxyPassword = "Proxy-Secret-77";

class HttpClientRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pattern matches any path, so tests may post to whatever address they like. The
        // handler reads the members when a request comes in, which lets a test change them after
        // SetUp and between two posts.
        m_http.server().Post(".*",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 std::lock_guard lock(m_mutex);
                                 ++m_requests;
                                 // A proxy adds this header on the way; a request that came
                                 // directly leaves the string empty.
                                 m_via = request.get_header_value("Via");
                                 m_body = request.body;
                                 response.status = m_status;
                                 response.set_content(m_answer, "application/octet-stream");
                             });
        m_http.start();
        m_client.setConnectTimeout(5000ms);
        m_client.setTimeout(10000ms);
    }

    vek::test::LocalHttpServer m_http;
    HttpClient m_client;
    std::mutex m_mutex;
    int m_requests = 0;
    std::string m_via;
    std::string m_body;
    int m_status = 200;
    std::string m_answer = "answer";
};

TEST_F(HttpClientRequests, StreamsALargeBinaryAnswer)
{
    m_answer.clear();
    // The factor 7 is odd, so the low byte runs through all 256 values, among them zero, carriage
    // return and line feed. Handling the answer as text or as a C string would change it. The
    // largest product, 1048575 * 7 = 7340025, fits an int.
    for (int i = 0; i < 1 << 20; ++i)
        m_answer.push_back(static_cast<char>(i * 7));
    std::ostringstream stream;
    m_client.post(m_http.url() + "/x/sql", {"q=select 1"}, stream);
    EXPECT_EQ(stream.str(), m_answer);
    // The body is form encoded: the space becomes a plus, the equals sign between name and value
    // stays, and an ampersand follows each field, the last one too.
    EXPECT_EQ(m_body, "q=select+1&");
}

struct AnswerSizeCase
{
    const char* name;
    std::size_t bytes;
    bool chunked; ///< sent without a length, as it comes
};

// 2097152 bytes. The rows past the limit send 2097153, so a limit that is off by one fails on one
// side or the other.
constexpr std::size_t kTwoMegabytes = std::size_t{2} << 20;

const AnswerSizeCase kAnswerSizes[] = {
    {"AtTheLimit", kTwoMegabytes, false},
    {"PastTheLimit", kTwoMegabytes + 1, false},
    {"ChunkedAtTheLimit", kTwoMegabytes, true},
    {"ChunkedPastTheLimit", kTwoMegabytes + 1, true},
};

class HttpClientAnswerLimit : public ::testing::TestWithParam<AnswerSizeCase>
{
};

// An answer up to the limit arrives whole; one byte more ends the request with the limit's
// message, whether its length was announced or not, into a text or a stream.
TEST_P(HttpClientAnswerLimit, KeepsUpToTheLimitAndFailsPastIt)
{
    const AnswerSizeCase& row = GetParam();
    const std::string answer(row.bytes, 'x');
    vek::test::LocalHttpServer http;
    http.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
        if (!row.chunked) {
            // Sent with a Content-Length, so the client can learn the size before the first byte
            // of the body.
            response.set_content(answer, "application/octet-stream");
            return;
        }
        // Called again and again with the number of bytes already sent. In pieces of 65536, an
        // answer at the limit takes 32 calls; the one past it takes a 33rd with a single byte, so
        // only the last piece crosses the limit.
        response.set_chunked_content_provider(
            "application/octet-stream", [&answer](std::size_t offset, httplib::DataSink& sink) {
                // done() writes the closing chunk. Without it the client would go on waiting for
                // more.
                if (offset >= answer.size()) {
                    sink.done();
                    return true;
                }
                const std::size_t piece = std::min<std::size_t>(65536, answer.size() - offset);
                return sink.write(answer.data() + offset, piece);
            });
    });
    http.start();
    // One client serves both rounds, so in the rows past the limit the second request also runs on
    // a client that has just refused an answer.
    HttpClient client;
    client.setConnectTimeout(5000ms);
    client.setTimeout(20000ms);
    client.setAnswerLimit(kTwoMegabytes);
    const bool fits = row.bytes <= kTwoMegabytes;
    // The text round writes its result into the same stream, so both rounds share the checks
    // below.
    for (const bool toStream : {false, true}) {
        std::ostringstream stream;
        try {
            if (toStream)
                client.post(http.url() + "/x/sql", {"q=select 1"}, stream);
            else
                stream << client.post(http.url() + "/x/sql", {"q=select 1"});
            EXPECT_TRUE(fits) << "no error raised";
            EXPECT_EQ(stream.str().size(), row.bytes);
        } catch (const EHttpError& failure) {
            EXPECT_FALSE(fits) << failure.what();
            // The message gives the limit in units of 1048576 bytes: 2097152 comes out as 2 MB.
            EXPECT_EQ(std::string(failure.what()),
                      "The answer is larger than the limit of 2 MB allows");
            // A stream may already hold the part that came before the limit was hit, but no more
            // than the limit. In the text round it is empty, as post throws before anything is
            // written to it.
            EXPECT_LE(stream.str().size(), kTwoMegabytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientAnswerLimit, ::testing::ValuesIn(kAnswerSizes),
                         vek::test::byName);

// One request on a client whose handle served another before: what the client is set to
// beforehand, what it sends, how the server answers, and what must arrive and come back.
struct ReuseStep
{
    // Called on the shared client just before the step's request. It gets the loopback server's
    // port so that it can name that server as the proxy.
    std::function<void(HttpClient&, int serverPort)> configure;
    std::vector<std::string> fields;
    // How long the server waits before it answers. Set above the client's limit it forces a
    // timeout: 1500 ms against 300 ms ends with code 28.
    std::chrono::milliseconds answerDelay{0};
    std::size_t answerBytes = 0; ///< 0: a short text naming the request
    int status = 200;
    bool toStream = false;
    int failure = -1; ///< -1: succeeds; 0: fails on the status; else the curl code it fails with
    // Whether the request is expected to arrive in the form sent to a proxy; it sets nothing on
    // the client.
    bool viaProxy = false;
    const char* proxyCredentials = ""; ///< the Proxy-Authorization header expected
    // The encoded body expected at the server. A field without an equals sign gets one: "a"
    // arrives as "a=&".
    const char* body = "";
};

// Both steps run in order on one client. The second step's expectations are written as if the
// first had never run, so anything carried over makes the row fail.
struct ReuseCase
{
    const char* name;
    ReuseStep first;
    ReuseStep second;
};

// What the loopback server saw of one request.
struct Recorded
{
    // The request line's target: the whole address when the client speaks to a proxy, else only
    // the path.
    std::string target;
    std::string proxyAuthorization;
    std::string contentLength;
    std::string body;
};

// The header expected when the client logs in to the proxy with kProxyUser and kProxyPassword.
constexpr const char* kBasicCredentials = "Basic dmVrcHJveHk6UHJveHktU2VjcmV0LTc3";

void noSettings(HttpClient&, int) {}
void throughItselfWithUser(HttpClient& client, int port)
{
    client.setProxy("127.0.0.1", port, kProxyUser, kProxyPassword);
}
void throughItselfWithoutUser(HttpClient& client, int port)
{
    client.setProxy("127.0.0.1", port, "", "");
}
void withoutProxy(HttpClient& client, int)
{
    client.setProxy("", 0, "", "");
}

// The server is its own proxy: a request through it arrives with the whole address as its
// target and with the proxy's credentials, one without it with the path alone.
const ReuseCase kReuseCases[] = {
    {"ProxyWithCredentialsThenNone",
     {throughItselfWithUser, {"q=1"}, {}, 0, 200, false, -1, true, kBasicCredentials, "q=1&"},
     {withoutProxy, {"q=2"}, {}, 0, 200, false, -1, false, "", "q=2&"}},
    {"ProxyWithCredentialsThenProxyWithout",
     {throughItselfWithUser, {"q=1"}, {}, 0, 200, false, -1, true, kBasicCredentials, "q=1&"},
     {throughItselfWithoutUser, {"q=2"}, {}, 0, 200, false, -1, true, "", "q=2&"}},
    {"NoProxyThenProxyWithCredentials",
     {noSettings, {"q=1"}, {}, 0, 200, false, -1, false, "", "q=1&"},
     {throughItselfWithUser, {"q=2"}, {}, 0, 200, false, -1, true, kBasicCredentials, "q=2&"}},
    {"BodyThenNone",
     {noSettings, {"q=select 1", "p=x"}, {}, 0, 200, false, -1, false, "", "q=select+1&p=x&"},
     {noSettings, {}, {}, 0, 200, false, -1, false, "", ""}},
    {"StreamThenText",
     {noSettings, {"a"}, {}, 70000, 200, true, -1, false, "", "a=&"},
     {noSettings, {"b"}, {}, 0, 200, false, -1, false, "", "b=&"}},
    {"ShortTimeoutThenNone",
     {[](HttpClient& c, int) { c.setTimeout(400ms); }, {}, {}, 0, 200, false, -1},
     {[](HttpClient& c, int) { c.setTimeout(0ms); }, {}, 1200ms, 0, 200, false, -1}},
    {"LongTimeoutThenShort",
     {[](HttpClient& c, int) { c.setTimeout(10000ms); }, {}, {}, 0, 200, false, -1},
     {[](HttpClient& c, int) { c.setTimeout(300ms); }, {}, 1500ms, 0, 200, false, 28}},
    {"StallLimitThenNone",
     {[](HttpClient& c, int) { c.setStallTimeout(1s); }, {}, {}, 0, 200, false, -1},
     {[](HttpClient& c, int) { c.setStallTimeout(0ms); }, {}, 2500ms, 0, 200, false, -1}},
    {"AnswerLimitThenNone",
     {[](HttpClient& c, int) { c.setAnswerLimit(100); }, {}, {}, 100, 200, false, -1},
     {[](HttpClient& c, int) { c.setAnswerLimit(0); }, {}, {}, 5000, 200, false, -1}},
    {"RefusedStatusThenAccepted",
     {noSettings, {"q=1"}, {}, 0, 500, false, 0, false, "", "q=1&"},
     {noSettings, {"q=2"}, {}, 0, 200, true, -1, false, "", "q=2&"}},
    {"TimedOutThenAnswered",
     {[](HttpClient& c, int) { c.setTimeout(300ms); },
      {"q=1"},
      1500ms,
      0,
      200,
      false,
      28,
      false,
      "",
      "q=1&"},
     {[](HttpClient& c, int) { c.setTimeout(5000ms); },
      {"q=2"},
      {},
      0,
      200,
      false,
      -1,
      false,
      "",
      "q=2&"}},
};

class HttpClientReusedHandle : public ::testing::TestWithParam<ReuseCase>
{
};

// The client keeps its libcurl handle and sets on it only what changed: nothing of one
// request (its proxy and the proxy's credentials, its body, where its answer went, its
// limits, its failure) may reach the next.
TEST_P(HttpClientReusedHandle, NothingOfTheRequestBeforeRemains)
{
    const ReuseCase& row = GetParam();
    std::mutex mutex;
    std::vector<Recorded> recorded;
    // Tells the handler which step it is serving. It is null until the loop sets it, so no request
    // may be sent before that.
    const ReuseStep* step = nullptr;
    vek::test::LocalHttpServer http;
    http.server().Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
        std::size_t number = 0;
        {
            // Recorded before the delay, so a request the client gives up on is counted as well.
            // After a first request that timed out, the second is still number 2 and gets
            // "answer-2".
            std::lock_guard lock(mutex);
            recorded.push_back({request.target, request.get_header_value("Proxy-Authorization"),
                                request.get_header_value("Content-Length"), request.body});
            number = recorded.size();
        }
        // The lock is released by now. The test takes the same mutex after a timeout and would
        // otherwise have to sit out the rest of the delay.
        std::this_thread::sleep_for(step->answerDelay);
        response.status = step->status;
        response.set_content(step->answerBytes > 0 ? std::string(step->answerBytes, 'x')
                                                   : "answer-" + std::to_string(number),
                             "application/octet-stream");
    });
    http.start();
    // Made outside the loop on purpose: a new client for each step would have nothing left over to
    // find.
    HttpClient client;
    client.setConnectTimeout(5000ms);
    client.setTimeout(10000ms);
    int number = 0;
    // Pointers into the row, not copies, so that step refers to the table's own entry.
    for (const ReuseStep* current : {&row.first, &row.second}) {
        ++number;
        SCOPED_TRACE(number == 1 ? "first request" : "second request");
        // Has to come before the post, as the handler reads it while the post waits.
        step = current;
        current->configure(client, http.port());
        const std::string expected = current->answerBytes > 0
                                         ? std::string(current->answerBytes, 'x')
                                         : "answer-" + std::to_string(number);
        std::ostringstream stream;
        try {
            std::string answer;
            if (current->toStream)
                client.post(http.url() + "/vek/sql", current->fields, stream);
            else
                answer = client.post(http.url() + "/vek/sql", current->fields);
            EXPECT_EQ(current->failure, -1) << "no error raised";
            EXPECT_EQ(current->toStream ? stream.str() : answer, expected);
            // The way not asked for must stay empty. In StreamThenText this catches a second
            // answer that still goes where the first one went.
            EXPECT_EQ(current->toStream ? answer : stream.str(), "");
        } catch (const EHttpError& failure) {
            // A refused status is expected as 0, any other failure as its curl code. The row with
            // status 500 compares 0 with 0; a timed-out row has status 200 and compares 28 with
            // the code raised.
            EXPECT_EQ(current->failure, current->status != 200 ? 0 : failure.curlCode())
                << failure.what();
            if (current->failure == 0)
                EXPECT_EQ(failure.httpStatus(), current->status);
            EXPECT_NE(current->failure, -1) << failure.what();
        }
        std::lock_guard lock(mutex);
        // One request for each step, failed ones included, so a silent repeat by the client would
        // show. It must be an ASSERT, because back() below needs an entry.
        ASSERT_EQ(recorded.size(), static_cast<std::size_t>(number));
        const Recorded& seen = recorded.back();
        EXPECT_EQ(seen.target.starts_with("http://127.0.0.1:"), current->viaProxy) << seen.target;
        EXPECT_TRUE(seen.target.ends_with("/vek/sql")) << seen.target;
        EXPECT_EQ(seen.proxyAuthorization, current->proxyCredentials);
        EXPECT_EQ(seen.body, current->body);
        // The length must fit this body and not the one before. In BodyThenNone the first request
        // announces 15 and the second must send an explicit 0.
        EXPECT_EQ(seen.contentLength, std::to_string(std::string(current->body).size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientReusedHandle, ::testing::ValuesIn(kReuseCases),
                         vek::test::byName);

TEST_F(HttpClientRequests, AcceptsEverySuccessStatus)
{
    m_status = 201;
    EXPECT_EQ(m_client.post(m_http.url() + "/a", {}), "answer");
    m_status = 204;
    // A 204 has no body by the HTTP standard, so the text is empty although m_answer is still set.
    EXPECT_EQ(m_client.post(m_http.url() + "/a", {}), "");
}

TEST_F(HttpClientRequests, RefusedStatusWritesNothingIntoTheStream)
{
    m_status = 500;
    m_answer = "<html>error page</html>";
    std::ostringstream stream;
    // The server does send the page along with the status. Had it reached the stream, a caller
    // could take an error page for data.
    EXPECT_THROW(m_client.post(m_http.url() + "/a", {}, stream), EHttpError);
    EXPECT_EQ(stream.str(), "");
}

TEST_F(HttpClientRequests, StatusErrorNamesTheStatusLine)
{
    m_status = 503;
    EXPECT_THROW_KIND(m_client.post(m_http.url() + "/a", {}), EHttpError,
                      "HTTP/1.1 503 Service Unavailable", [](const EHttpError& failure) {
                          EXPECT_EQ(failure.httpStatus(), 503);
                          // The transfer itself went well and only the status was refused, so
                          // there is no curl code to report.
                          EXPECT_EQ(failure.curlCode(), 0);
                      });
}

TEST_F(HttpClientRequests, GoesThroughTheProxyWithBasicAuthentication)
{
    vek::test::ProxyProcess proxy(kProxyUser, kProxyPassword);
    m_client.setProxy("127.0.0.1", proxy.port(), kProxyUser, kProxyPassword);
    EXPECT_EQ(m_client.post(m_http.url() + "/a", {"u=x"}), "answer");
    EXPECT_EQ(m_requests, 1);
    // The right answer alone would not prove the way it took; the proxy's name in the header does.
    EXPECT_NE(m_via.find("tinyproxy"), std::string::npos) << m_via;
}

TEST_F(HttpClientRequests, WrongProxyPasswordIsRefusedWithoutShowingIt)
{
    vek::test::ProxyProcess proxy(kProxyUser, kProxyPassword);
    m_client.setProxy("127.0.0.1", proxy.port(), kProxyUser, "Not-The-Password");
    EXPECT_THROW_KIND(m_client.post(m_http.url() + "/a", {}), EHttpError, ::testing::_,
                      [&](const EHttpError& failure) {
                          // tinyproxy refuses with 401 where other proxies answer 407.
                          EXPECT_TRUE(failure.httpStatus() == 401 || failure.httpStatus() == 407)
                              << failure.httpStatus();
                          // The message may end up in a log or before a user, so the password must
                          // not be part of it.
                          EXPECT_EQ(std::string(failure.what()).find("Not-The-Password"),
                                    std::string::npos);
                      });
    // The proxy refused before passing anything on, and the client did not fall back to a direct
    // request.
    EXPECT_EQ(m_requests, 0);
}

TEST_F(HttpClientRequests, NoProxyMeansNoProxyEvenFromTheEnvironment)
{
    // The tests must be started with this variable set. libcurl takes a proxy from it when it is
    // told nothing, and without it this case would pass while proving nothing.
    ASSERT_NE(std::getenv("http_proxy"), nullptr);
    EXPECT_EQ(m_client.post(m_http.url() + "/a", {}), "answer");
    EXPECT_TRUE(m_via.empty());
}

TEST(HttpClient, StalledServerIsAbandoned)
{
    vek::test::LocalHttpServer http;
    http.server().Post(".*", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        response.set_content("late", "text/plain");
    });
    http.start();
    HttpClient client;
    client.setConnectTimeout(5000ms);
    client.setStallTimeout(1s);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW_KIND(client.post(http.url() + "/a", {}), EHttpError, ::testing::_,
                      [&](const EHttpError& failure) {
                          EXPECT_EQ(failure.curlCode(), 28); // CURLE_OPERATION_TIMEDOUT
                      });
    // The server would answer after 4 seconds. Ending earlier shows that the one second limit
    // stopped the request, not the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(HttpClient, DeadProxyIsAConnectionError)
{
    HttpClient client;
    client.setConnectTimeout(5000ms);
    // Nothing is started on this port here, so the connection to the proxy cannot be made. That
    // must be reported as a failed connection and not as an HTTP status.
    client.setProxy("127.0.0.1", vek::test::freeLoopbackPort(), "", "");
    EXPECT_THROW_KIND(client.post("http://127.0.0.1:9/a", {}), EHttpError, ::testing::_,
                      [&](const EHttpError& failure) {
                          EXPECT_EQ(failure.curlCode(), 7); // CURLE_COULDNT_CONNECT
                      });
}

} // namespace
