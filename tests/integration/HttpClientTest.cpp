#include "platform/core/base/Exception.h"
#include "platform/core/http/HttpClient.h"

#include "support/ExpectThrowKind.h"
#include "support/LocalHttpServer.h"
#include "support/ProxyProcess.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <sstream>

namespace {

using namespace std::chrono_literals;

using vek::EHttpError;
using vek::HttpClient;

constexpr const char* kProxyUser = "vekproxy";
constexpr const char* kProxyPassword = "Proxy-Secret-77";

class HttpClientRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_http.server().Post(".*", [this](const httplib::Request& request,
                                         httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            ++m_requests;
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
    for (int i = 0; i < 1 << 20; ++i)
        m_answer.push_back(static_cast<char>(i * 7));
    std::ostringstream stream;
    m_client.post(m_http.url() + "/x/sql", {"q=select 1"}, stream);
    EXPECT_EQ(stream.str(), m_answer);
    EXPECT_EQ(m_body, "q=select+1&");
}

struct AnswerSizeCase
{
    const char* name;
    std::size_t bytes;
    bool chunked; ///< sent without a length, as it comes
};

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
            response.set_content(answer, "application/octet-stream");
            return;
        }
        response.set_chunked_content_provider(
            "application/octet-stream", [&answer](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= answer.size()) {
                    sink.done();
                    return true;
                }
                const std::size_t piece = std::min<std::size_t>(65536, answer.size() - offset);
                return sink.write(answer.data() + offset, piece);
            });
    });
    http.start();
    HttpClient client;
    client.setConnectTimeout(5000ms);
    client.setTimeout(20000ms);
    client.setAnswerLimit(kTwoMegabytes);
    const bool fits = row.bytes <= kTwoMegabytes;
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
            EXPECT_EQ(std::string(failure.what()),
                      "The answer is larger than the limit of 2 MB allows");
            EXPECT_LE(stream.str().size(), kTwoMegabytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientAnswerLimit, ::testing::ValuesIn(kAnswerSizes),
                         vek::test::byName);

TEST_F(HttpClientRequests, AcceptsEverySuccessStatus)
{
    m_status = 201;
    EXPECT_EQ(m_client.post(m_http.url() + "/a", {}), "answer");
    m_status = 204;
    EXPECT_EQ(m_client.post(m_http.url() + "/a", {}), "");
}

TEST_F(HttpClientRequests, RefusedStatusWritesNothingIntoTheStream)
{
    m_status = 500;
    m_answer = "<html>error page</html>";
    std::ostringstream stream;
    EXPECT_THROW(m_client.post(m_http.url() + "/a", {}, stream), EHttpError);
    EXPECT_EQ(stream.str(), "");
}

TEST_F(HttpClientRequests, StatusErrorNamesTheStatusLine)
{
    m_status = 503;
    EXPECT_THROW_KIND(m_client.post(m_http.url() + "/a", {}), EHttpError,
                      "HTTP/1.1 503 Service Unavailable", [](const EHttpError& failure) {
                          EXPECT_EQ(failure.httpStatus(), 503);
                          EXPECT_EQ(failure.curlCode(), 0);
                      });
}

TEST_F(HttpClientRequests, GoesThroughTheProxyWithBasicAuthentication)
{
    vek::test::ProxyProcess proxy(kProxyUser, kProxyPassword);
    m_client.setProxy("127.0.0.1", proxy.port(), kProxyUser, kProxyPassword);
    EXPECT_EQ(m_client.post(m_http.url() + "/a", {"u=x"}), "answer");
    EXPECT_EQ(m_requests, 1);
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
                          EXPECT_EQ(std::string(failure.what()).find("Not-The-Password"),
                                    std::string::npos);
                      });
    EXPECT_EQ(m_requests, 0);
}

TEST_F(HttpClientRequests, NoProxyMeansNoProxyEvenFromTheEnvironment)
{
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
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(HttpClient, DeadProxyIsAConnectionError)
{
    HttpClient client;
    client.setConnectTimeout(5000ms);
    client.setProxy("127.0.0.1", vek::test::freeLoopbackPort(), "", "");
    EXPECT_THROW_KIND(client.post("http://127.0.0.1:9/a", {}), EHttpError, ::testing::_,
                      [&](const EHttpError& failure) {
                          EXPECT_EQ(failure.curlCode(), 7); // CURLE_COULDNT_CONNECT
                      });
}

} // namespace
