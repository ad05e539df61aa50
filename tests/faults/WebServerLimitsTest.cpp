// The reference web server as a service one can expose, tried from loopback as hostile and
// careless clients would: hundreds of idle and slow connections while a look-up is answered,
// millions of header lines, a gigabyte announced, a statement of a megabyte from the module,
// and "=" inside a value. Each case is bounded in time.

#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "platform/core/http/HttpClient.h"
#include "support/DatabaseFile.h"
#include "support/RawClient.h"
#include "support/RecordingMessageSeam.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "Senha-Dos-Limites-5120";
#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer keeps freed memory in quarantine and pads every block: a server built with it
// neither holds what it holds without it nor gives it back, so its resident size is not checked.
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
constexpr const char* kModule = "/vek/ivekwebserver.dll";

using Raw = vek::test::RawClient;

int statusOf(const std::string& answer)
{
    return vek::test::httpStatusOf(answer);
}

/// The resident memory of process pid, in bytes.
long residentBytes(int pid)
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

/// The demo database served embedded to SYSDBA, with limits a test can wait for.
class ExposedServer : public ::testing::Test
{
protected:
    void start(std::vector<std::string> arguments = {})
    {
        // First, so that a test's own values win.
        arguments.insert(arguments.begin(),
                         {"--max-connections-per-address", "1000", "--statement-timeout", "2"});
        m_server = std::make_unique<vek::test::WebServerProcess>(vek::test::ServedDatabases()
                                                                     .database(m_file.path())
                                                                     .user("SYSDBA", kPassword)
                                                                     .slowUser("ana", kPassword),
                                                                 arguments);
    }

    /// One look-up through the module's HTTP client: its answer and how long it took.
    std::pair<std::string, std::chrono::milliseconds> lookUp(const std::string& sql)
    {
        vek::HttpClient http;
        http.setConnectTimeout(5000ms);
        http.setTimeout(30000ms);
        const auto started = Clock::now();
        std::string answer = http.post(m_server->url() + kModule + "/sql",
                                       {"z=false", "db=" + m_file.path(), "u=SYSDBA",
                                        std::string("p=") + kPassword, "q=" + sql});
        return {std::move(answer),
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)};
    }

    bool healthy()
    {
        Raw client(m_server->port());
        client.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        return statusOf(client.readAnswer(3s)) == 200;
    }

    vek::test::DatabaseFile m_file{"exposed", vek::test::DatabaseFile::Demo};
    std::unique_ptr<vek::test::WebServerProcess> m_server;
};

TEST_F(ExposedServer, IdleAndSlowConnectionsLeaveALookUpItsSecond)
{
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    if (descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = std::min<rlim_t>(descriptors.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    if (descriptors.rlim_cur < 700)
        GTEST_SKIP() << "this system allows " << descriptors.rlim_cur << " descriptors, 700 needed";
    start({"--header-timeout", "60", "--idle-timeout", "60"});
    ASSERT_NE(lookUp("select count(*) from clientes").first.find("<ROW"), std::string::npos);
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 500; ++i) {
        idle.push_back(std::make_unique<Raw>(m_server->port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<Raw>(m_server->port()));
        slow.back()->send(std::string("POST ") + kModule + "/sql HTTP/1.1\r\n");
    }
    for (int round = 0; round < 5; ++round) {
        for (auto& client : slow)
            client->send("X-Slow: " + std::to_string(round) + "\r\n");
        const auto [answer, took] = lookUp("select codigo, nome_razao from clientes");
        EXPECT_NE(answer.find("<ROW"), std::string::npos) << answer.substr(0, 300);
        EXPECT_LT(took, 1s);
    }
}

// 64 connections from another address send wrong passwords of a user whose hash costs what
// --hash-password's costs, as fast as they are answered; a known user's look-ups keep their
// pace (a second each before the checks had threads of their own), and the flood is refused
// past its share of the queue, with the reason in the log.
TEST_F(ExposedServer, WrongPasswordsFromOneAddressLeaveOthersTheirPace)
{
    start();
    ASSERT_NE(lookUp("select count(*) from clientes").first.find("<ROW"), std::string::npos);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> flood;
    for (int c = 0; c < 64; ++c) {
        flood.emplace_back([&, c] {
            for (int i = 0; !stop; ++i) {
                Raw client(m_server->port(), "127.0.0.2");
                const std::string body = "db=" + m_file.path() + "&u=ana&p=errada-" +
                                         std::to_string(c) + "-" + std::to_string(i);
                client.send(std::string("POST ") + kModule +
                            "/login HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
                const std::string answer = client.readAnswer(3s);
                if (answer.find("\r\n\r\nfalse") != std::string::npos)
                    ++refused;
            }
        });
    }
    std::this_thread::sleep_for(500ms);
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < 20; ++i) {
        const auto [answer, took] = lookUp("select codigo from clientes where codigo=1");
        EXPECT_NE(answer.find("<ROW"), std::string::npos) << answer.substr(0, 300);
        slowest = std::max(slowest, took);
    }
    stop = true;
    for (std::thread& thread : flood)
        thread.join();
    std::printf("slowest of 20 look-ups during the flood: %lld ms\n",
                static_cast<long long>(slowest.count()));
    EXPECT_LT(slowest, 300ms);
    EXPECT_GT(refused, 64);
    const std::string log = m_server->log();
    EXPECT_NE(log.find("the login of ana from 127.0.0.2 was refused unchecked: 8 password "
                       "checks from that address are waiting"),
              std::string::npos)
        << log.substr(0, 2000);
}

/// The form encoding of text: every byte but letters and digits escaped.
std::string formEncoded(const std::string& text)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        }
    }
    return out;
}

/// Lines of log that start with "POST " and hold what.
int loggedPosts(const std::string& log, const std::string& what)
{
    int count = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("POST ", 0) == 0 && line.find(what) != std::string::npos)
            ++count;
    return count;
}

constexpr long kMiB = 1024 * 1024;

// 40 uploads announcing 16 MiB, from ten addresses, each stopping a byte short: the bodies
// still arriving stay within their budget (256 MiB; the rest are answered 503 at their
// headers), a look-up is answered meanwhile, and once their body time ends the memory is back.
TEST_F(ExposedServer, StalledUploadsStayWithinTheirBudget)
{
    start({"--body-timeout", "4"});
    ASSERT_NE(lookUp("select count(*) from clientes").first.find("<ROW"), std::string::npos);
    const long before = residentBytes(m_server->pid());
    std::vector<std::unique_ptr<Raw>> uploads;
    for (int i = 0; i < 40; ++i) {
        const std::string from = "127.0.0." + std::to_string(21 + i / 4);
        uploads.push_back(std::make_unique<Raw>(m_server->port(), from.c_str()));
        uploads.back()->send(std::string("POST ") + kModule +
                             "/sql HTTP/1.1\r\nHost: x\r\nContent-Length: 16777216\r\n\r\n");
    }
    std::this_thread::sleep_for(300ms);
    int refused = 0;
    const std::string body(16 * kMiB - 1, 'x');
    for (auto& upload : uploads) {
        const std::string answer = upload->readAnswer(50ms);
        if (statusOf(answer) == 503) {
            ++refused;
            EXPECT_NE(answer.find("\r\nRetry-After: "), std::string::npos) << answer;
            continue;
        }
        EXPECT_EQ(answer, "");
        upload->send(body);
    }
    EXPECT_EQ(refused, 24);
    const long held = residentBytes(m_server->pid()) - before;
    std::printf("40 stalled uploads: %d refused, %ld MiB held\n", refused, held / kMiB);
    if (kMemoryMeasured) {
        EXPECT_LT(held, 300 * kMiB);
    }
    EXPECT_NE(lookUp("select codigo from clientes where codigo=1").first.find("<ROW"),
              std::string::npos);
    for (auto& upload : uploads)
        EXPECT_TRUE(upload->waitClosed(8s));
    std::this_thread::sleep_for(200ms);
    const long after = residentBytes(m_server->pid()) - before;
    std::printf("after their body time: %ld MiB held\n", after / kMiB);
    if (kMemoryMeasured) {
        EXPECT_LT(after, 32 * kMiB);
    }
    EXPECT_TRUE(healthy());
}

// Six clients from six addresses ask for answers of some 34 MB each and never read them: the
// answers not yet sent stay within their budget (64 MiB here; the requests past it are
// answered 503), each unread answer is dropped at the send time, and the memory comes back.
TEST_F(ExposedServer, UnreadAnswersStayWithinTheirBudget)
{
    start({"--body-timeout", "4", "--max-unsent-mb", "64", "--statement-timeout", "30"});
    const std::string large =
        "with recursive n(i) as (select 1 from rdb$database union all select i + 1 from n "
        "where i < 100) select a.i * 100 + b.i, cast(lpad('', 4000, 'x') as varchar(4000)) "
        "from n a cross join n b";
    const std::string request = [&] {
        const std::string body = "z=false&db=" + formEncoded(m_file.path()) +
                                 "&u=SYSDBA&p=" + formEncoded(kPassword) +
                                 "&q=" + formEncoded(large);
        return std::string("POST ") + kModule +
               "/sql HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }();
    // Once read whole, so that the engine's cache and the allocator are as they stay.
    {
        Raw warm(m_server->port());
        warm.send(request);
        const std::string answer = warm.readAnswer(60s);
        ASSERT_EQ(statusOf(answer), 200);
        ASSERT_GT(answer.size(), std::size_t{30} * kMiB);
    }
    std::this_thread::sleep_for(200ms);
    const long before = residentBytes(m_server->pid());
    std::vector<std::unique_ptr<Raw>> readers;
    for (int i = 0; i < 6; ++i) {
        const std::string from = "127.0.0." + std::to_string(41 + i);
        readers.push_back(std::make_unique<Raw>(m_server->port(), from.c_str()));
        readers.back()->send(request);
        // Each answered (or refused) before the next asks.
        const auto until = Clock::now() + 60s;
        while (loggedPosts(m_server->log(), "/sql ") < i + 2 && Clock::now() < until)
            std::this_thread::sleep_for(50ms);
    }
    const int refused = loggedPosts(m_server->log(), "/sql 503");
    const long held = residentBytes(m_server->pid()) - before;
    std::printf("6 unread answers: %d refused, %ld MiB held\n", refused, held / kMiB);
    EXPECT_EQ(refused, 4);
    if (kMemoryMeasured) {
        EXPECT_LT(held, 140 * kMiB);
    }
    std::this_thread::sleep_for(4500ms);
    int cut = 0;
    for (auto& reader : readers) {
        const std::string got = reader->readUntilClosed(3s);
        if (statusOf(got) == 200 && got.size() < std::size_t{30} * kMiB && reader->closedByServer())
            ++cut;
    }
    EXPECT_EQ(cut, 2);
    std::this_thread::sleep_for(200ms);
    const long after = residentBytes(m_server->pid()) - before;
    std::printf("after the send time: %ld MiB held\n", after / kMiB);
    if (kMemoryMeasured) {
        EXPECT_LT(after, 32 * kMiB);
    }
    EXPECT_TRUE(healthy());
}

// 10,000 idle connections from forty loopback addresses (250 each, within the per-address
// limit) fill the server's connections in all; /health and a look-up are still answered, the
// oldest idle connections giving way to them.
TEST_F(ExposedServer, TenThousandIdleConnectionsLeaveHealthItsAnswer)
{
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    descriptors.rlim_cur = descriptors.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    if (descriptors.rlim_cur < 10300)
        GTEST_SKIP() << "this system allows " << descriptors.rlim_cur
                     << " descriptors, 10300 needed";
    start({"--header-timeout", "120", "--idle-timeout", "120", "--max-connections-per-address",
           "256"});
    const auto started = Clock::now();
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 10000 && Clock::now() - started < 60s; ++i) {
        const std::string from = "127.0.0." + std::to_string(100 + i / 250);
        idle.push_back(std::make_unique<Raw>(m_server->port(), from.c_str()));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    ASSERT_EQ(idle.size(), 10000u);
    // The server has taken them all in before the next one is tried.
    std::this_thread::sleep_for(1s);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(healthy()) << i;
    const auto [answer, took] = lookUp("select codigo from clientes where codigo=1");
    EXPECT_NE(answer.find("<ROW"), std::string::npos) << answer.substr(0, 300);
    // The oldest gave way; the newest are still open.
    EXPECT_TRUE(idle.front()->waitClosed(2s));
    EXPECT_EQ(idle.back()->readUntilClosed(10ms), "");
    EXPECT_FALSE(idle.back()->closedByServer());
}

/// A statement request of q as SYSDBA, whole.
std::string statementRequest(const std::string& db, const std::string& q)
{
    const std::string body = "z=false&db=" + formEncoded(db) +
                             "&u=SYSDBA&p=" + formEncoded(kPassword) + "&q=" + formEncoded(q);
    return std::string("POST ") + kModule +
           "/sql HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// SIGTERM while a statement runs for a long time, an upload trickles in and a client does not
// read its large answer: the server exits 0 within its stop time (its files' server included),
// having cancelled the
// statement (whose client gets the error page saying so) and closed the other two.
TEST_F(ExposedServer, StopEndsWithinItsTimeWhateverTheClientsDo)
{
    start({"--stop-timeout", "5", "--statement-timeout", "120", "--body-timeout", "120"});
    Raw statement(m_server->port());
    statement.send(statementRequest(
        m_file.path(), "select count(*) from rdb$fields a cross join rdb$fields b cross join "
                       "rdb$fields c cross join rdb$fields d"));
    Raw upload(m_server->port());
    upload.send(std::string("POST ") + kModule +
                "/sql HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\nz=false");
    Raw unread(m_server->port());
    unread.send(statementRequest(
        m_file.path(), "with recursive n(i) as (select 1 from rdb$database union all select i "
                       "+ 1 from n where i < 100) select a.i * 100 + b.i, cast(lpad('', 4000, "
                       "'x') as varchar(4000)) from n a cross join n b"));
    const auto until = Clock::now() + 30s;
    while (loggedPosts(m_server->log(), "/sql 200") < 1 && Clock::now() < until)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(statement.readUntilClosed(10ms), "") << "the long statement ended by itself";
    const auto stopped = Clock::now();
    EXPECT_EQ(m_server->terminate(10s), 0);
    const auto took = Clock::now() - stopped;
    std::printf("SIGTERM to the exit: %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // Five seconds, and the moment a process takes to end.
    EXPECT_LT(took, 5500ms);
    const std::string answer = statement.readAnswer(2s);
    EXPECT_NE(answer.find("The statement was cancelled because the server stops"),
              std::string::npos)
        << answer.substr(0, 500);
    EXPECT_TRUE(upload.waitClosed(1s));
    const std::string log = m_server->log();
    // Of the five seconds the files' server has three to stop after the web server.
    EXPECT_NE(log.find("vek-webserver: the stop time of 2 s runs out"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped at the end of the stop time: 1 running requests cancelled, 1 "
                       "uploads and 1 unread answers cut"),
              std::string::npos)
        << log;
}

TEST_F(ExposedServer, MillionsOfHeaderLinesAre431AndTheMemoryStays)
{
    start();
    ASSERT_TRUE(healthy());
    const long before = residentBytes(m_server->pid());
    std::string lines;
    for (int i = 0; i < 10000; ++i)
        lines += "a: b\r\n";
    for (int request = 0; request < 3; ++request) {
        Raw client(m_server->port());
        client.send(std::string("POST ") + kModule + "/sql HTTP/1.1\r\nHost: x\r\n");
        // Two million lines at most, 12 MB; the server answers once its limit is passed.
        for (int chunk = 0; chunk < 200 && client.send(lines); ++chunk) {
        }
        EXPECT_EQ(statusOf(client.readAnswer(5s)), 431);
    }
    EXPECT_TRUE(healthy());
    EXPECT_LT(residentBytes(m_server->pid()), before + 8 * 1024 * 1024);
    EXPECT_NE(lookUp("select count(*) from clientes").first.find("<ROW"), std::string::npos);
}

TEST_F(ExposedServer, GigabyteBodyIsRefusedAtItsHeaders)
{
    start();
    const long before = residentBytes(m_server->pid());
    Raw client(m_server->port());
    client.send(std::string("POST ") + kModule +
                "/sql HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                "Content-Length: 1073741824\r\n\r\n");
    const auto started = Clock::now();
    const std::string answer = client.readAnswer(3s);
    EXPECT_EQ(statusOf(answer), 413) << answer;
    EXPECT_LT(Clock::now() - started, 1s);
    // What the client sends on is dropped, never kept.
    const std::string megabyte(1024 * 1024, 'x');
    for (int i = 0; i < 64 && client.send(megabyte); ++i) {
    }
    EXPECT_LT(residentBytes(m_server->pid()), before + 8 * 1024 * 1024);
    EXPECT_TRUE(healthy());
}

// A query component in web-server mode on the server, as the screen's are set up.
struct ModuleQuery
{
    ModuleQuery(const std::string& url, const std::string& database)
    {
        connection.setUseRegProps(false);
        connection.setDefaultTransaction(&transaction);
        connection.infoMultiTierProps()->setActive(true);
        connection.infoMultiTierProps()->setURL(url);
        connection.setDatabaseName(database);
        connection.setParams({"user_name=SYSDBA", std::string("password=") + kPassword});
        connection.setConnected(true);
        transaction.setDefaultDatabase(&connection);
        query.setDatabase(&connection);
        query.setTransaction(&transaction);
    }

    vek::TInfoIBDatabase connection{nullptr};
    vek::TInfoIBTransaction transaction{nullptr};
    vek::TInfoIBQuery query{"Qry_Limites"};
};

TEST_F(ExposedServer, StatementOfAMegabyteFromTheModuleRuns)
{
    start();
    vek::test::RecordingMessageSeam boxes;
    ModuleQuery module(m_server->url() + "/vek", m_file.path());
    // A megabyte of comment, with characters the form encoding escapes.
    std::string comment(1024 * 1024, 'x');
    for (std::size_t i = 0; i < comment.size(); i += 7)
        comment[i] = ' ';
    module.query.setSQL(std::vector<std::string>{
        "select count(*) from clientes where codigo=1 /* " + comment + " */"});
    module.query.openQuery();
    ASSERT_TRUE(boxes.requests.empty()) << boxes.requests.front().text;
    ASSERT_EQ(module.query.recordCount(), 1);
    EXPECT_EQ(module.query.field(0).asInteger(), 1);
}

TEST_F(ExposedServer, EqualsInsideAValueIsPartOfIt)
{
    start();
    const auto [answer, took] = lookUp("select codigo from clientes where codigo=1");
    EXPECT_NE(answer.find("<ROW"), std::string::npos) << answer.substr(0, 300);
    EXPECT_EQ(answer.find("<TITLE>VEK.Net</TITLE>"), std::string::npos) << answer;
}

} // namespace
