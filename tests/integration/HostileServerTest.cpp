// The HTTP client and the web result set against servers that misbehave on purpose, on
// loopback: one that never answers, one that stalls inside its answer, answers far larger than
// the limit (announced, or endless), a compressed answer that inflates past it, a redirect.
// Every case ends within its limits, with nothing of the answer kept. The same program runs in
// the Linux build (libcurl) and, under wine, in the Windows build (WinHTTP).
#include "data/VEKAppDataSet.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/http/HttpClient.h"

#include "support/ExpectThrowKind.h"
#include "support/RawLoopbackServer.h"
#include "support/RecordingMessageSeam.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vek::test::RawLoopbackServer;
using vek::test::SocketHandle;

constexpr std::size_t kLimit = std::size_t{1} << 20;

std::string head(const std::string& status, const std::string& headers)
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n";
}

// What each server does with a request.
void neverAnswers(RawLoopbackServer& server, SocketHandle, const std::string&)
{
    server.wait(10s);
}

void stallsInsideTheAnswer(RawLoopbackServer& server, SocketHandle connection, const std::string&)
{
    RawLoopbackServer::write(connection,
                             head("200 OK", "Content-Length: 100000\r\n") + std::string(1000, 'x'));
    server.wait(10s);
}

void announcesAHugeAnswer(RawLoopbackServer& server, SocketHandle connection, const std::string&)
{
    RawLoopbackServer::write(connection, head("200 OK", "Content-Length: 10000000000\r\n"));
    for (int i = 0; i < 2000 && !server.stopping(); ++i)
        if (!RawLoopbackServer::write(connection, std::string(65536, 'x')))
            return;
}

void sendsAnEndlessAnswer(RawLoopbackServer& server, SocketHandle connection, const std::string&)
{
    RawLoopbackServer::write(connection, head("200 OK", "Transfer-Encoding: chunked\r\n"));
    const std::string chunk = "10000\r\n" + std::string(65536, 'x') + "\r\n";
    for (int i = 0; i < 2000 && !server.stopping(); ++i)
        if (!RawLoopbackServer::write(connection, chunk))
            return;
}

void redirects(RawLoopbackServer&, SocketHandle connection, const std::string&)
{
    RawLoopbackServer::write(connection,
                             head("302 Found", "Location: http://127.0.0.1:9/elsewhere\r\n"
                                               "Content-Length: 0\r\n"));
}

struct HostileCase
{
    const char* name;
    void (*serve)(RawLoopbackServer&, SocketHandle, const std::string&);
    int curlCode;          ///< the failure's code
    const char* inMessage; ///< a part of its message
};

const HostileCase kHostileCases[] = {
    {"NeverAnswers", neverAnswers, 28, ""},
    {"StallsInsideTheAnswer", stallsInsideTheAnswer, 28, ""},
    {"AnnouncesAnAnswerPastTheLimit", announcesAHugeAnswer, 63,
     "The answer is larger than the limit of 1 MB allows"},
    {"SendsAnEndlessAnswer", sendsAnEndlessAnswer, 23,
     "The answer is larger than the limit of 1 MB allows"},
    {"RedirectsElsewhere", redirects, 0, "302"},
};

class HostileServer : public ::testing::TestWithParam<HostileCase>
{
};

// The client gives up after a second without a byte, and past 1 MB of answer; a redirect is
// refused, not followed.
TEST_P(HostileServer, EndsTheRequestWithinItsLimits)
{
    const HostileCase& row = GetParam();
    RawLoopbackServer server(row.serve);
    vek::HttpClient client;
    client.setConnectTimeout(5s);
    client.setStallTimeout(1s);
    client.setAnswerLimit(kLimit);
    std::ostringstream answer;
    const auto started = Clock::now();
    EXPECT_THROW_KIND(
        client.post(server.url(), {"q=select 1 from rdb$database"}, answer), vek::EHttpError,
        ::testing::_, [&](const vek::EHttpError& failure) {
            EXPECT_EQ(failure.curlCode(), row.curlCode) << failure.what();
            EXPECT_NE(std::string(failure.what()).find(row.inMessage), std::string::npos)
                << failure.what();
        });
    // libcurl measures the stall over its few seconds' average of the speed: about 7 s here.
    EXPECT_LT(Clock::now() - started, 15s);
    EXPECT_LE(answer.str().size(), kLimit);
    EXPECT_EQ(server.requests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileServer, ::testing::ValuesIn(kHostileCases),
                         vek::test::byName);

// A compressed answer of a few kilobytes that inflates to 64 MB: the web result set stops at
// the answer limit (1 MB here) and keeps nothing.
TEST(HostileServerAnswer, CompressedAnswerInflatingPastTheLimitIsRefused)
{
    const std::string bomb = vek::deflateZlib(std::string(std::size_t{64} << 20, '\0'), 9);
    ASSERT_LT(bomb.size(), std::size_t{128} << 10);
    RawLoopbackServer server(
        [&bomb](RawLoopbackServer&, SocketHandle connection, const std::string&) {
            RawLoopbackServer::write(
                connection,
                head("200 OK", "Content-Length: " + std::to_string(bomb.size()) + "\r\n") + bomb);
        });
    vek::test::RecordingMessageSeam boxes;
    vek::TVEKAppDataSet data("Dados");
    data.setURL(server.url().substr(0, server.url().rfind("/vek/sql")));
    data.setCompressed(true);
    data.setRequestLimits(5s, 5s);
    data.setAnswerLimit(kLimit);
    try {
        data.openFromWebServer("select * from t", false);
        FAIL() << "the answer was taken";
    } catch (const vek::Exception& failure) {
        EXPECT_NE(std::string(failure.what()).find("larger than the limit of 1 MB allows"),
                  std::string::npos)
            << failure.className() << ": " << failure.what();
    }
    EXPECT_FALSE(data.active());
}

} // namespace
