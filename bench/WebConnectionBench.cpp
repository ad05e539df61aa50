// The web path's connections, measured beside baselines in the same run against vek-webserver
// on 127.0.0.1 over demo databases of ORDERS generated orders (each server on a file of its
// own: the embedded engine opens a file for one process):
// - KeptAgainstFresh: REQUESTS look-up requests (the screen's statement with a random order
//   number written in, posted to .../sql as the module posts it) by one HTTP client, which keeps
//   its connection, against as many requests each made by a new client on a new connection;
// - HttpsAgainstHttp: LOOKUPS look-ups of the query component in web-server mode over https
//   (a certificate of an authority made for the run, trusted through VEK_CA_FILE) against the
//   same over http;
// - HealthAgainstBeast: HEALTH GET /health requests on one kept connection to vek-webserver
//   against as many to a minimal Boost.Beast HTTP/1.1 server run by this program (one thread,
//   keep-alive, the same 200 "ok" answer), both sent and read by the same small client on a
//   plain socket.
// Each iteration times both sides in turn; the ratios are medians of the quotients taken within
// one iteration. Goals, checked when the program runs with its defaults: kept over fresh at most
// 1.0, https over http at most 1.2, vek-webserver's /health over Beast's at most 1.2. A missed goal
// gives exit 1.
//
// vek_web_connection_bench [--orders=N] [--requests=N] [--lookups=N] [--health=N] and Google
// Benchmark's arguments; defaults 10,000 orders, 300 requests, 200 look-ups, 2,000 /health
// requests.

#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "data/PedidosSql.h"
#include "data/VEKUtils.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/http/HttpClient.h"
#include "platform/core/text/RegionalSettings.h"

#include "support/DatabaseFile.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kFullOrders = 10000;
constexpr int kFullRequests = 300;
constexpr int kFullLookups = 200;
constexpr int kFullHealth = 2000;
long g_orders = kFullOrders;
long g_requests = kFullRequests;
long g_lookups = kFullLookups;
long g_health = kFullHealth;

bool fullRun()
{
    return g_orders == kFullOrders && g_requests == kFullRequests && g_lookups == kFullLookups &&
           g_health == kFullHealth;
}

// The password of SYSDBA in the server's users file.
constexpr const char* kPassword = "Senha-do-Banco 61";

// The server serves file under its path to SYSDBA.
vek::test::ServedDatabases served(const vek::test::DatabaseFile& file)
{
    return vek::test::ServedDatabases().database(file.path()).user("SYSDBA", kPassword);
}

// Random order numbers of the generated orders, the same sequence in every run.
class Orders
{
public:
    std::vector<int> next(long count)
    {
        std::vector<int> orders(static_cast<std::size_t>(count));
        for (int& order : orders)
            order = m_pick(m_random);
        return orders;
    }

private:
    std::mt19937 m_random{4711};
    std::uniform_int_distribution<int> m_pick{100001, 100000 + static_cast<int>(g_orders)};
};

// The look-up statement as the module posts it, with order written in.
std::vector<std::string> lookUpFields(const vek::test::DatabaseFile& file, int order)
{
    static const std::string sql = [] {
        std::string text;
        for (const std::string_view line : vek::kPedidosSql) {
            text += line;
            text += "\r\n";
        }
        return text;
    }();
    vek::TParams params;
    params.createParam(vek::ftUnknown, "xpedido", vek::ptInput).setAsInteger(order);
    return {"z=false", "db=" + file.path(), "u=SYSDBA", std::string("p=") + kPassword,
            "q=" + vek::inlineParams(sql, params, vek::RegionalSettings())};
}

struct Ratios
{
    bool ran = false;
    double value = 0;
};
Ratios g_keptOverFresh;
Ratios g_httpsOverHttp;
Ratios g_vekOverBeast;

void KeptAgainstFresh(benchmark::State& state)
{
    const vek::test::DatabaseFile file("connections", vek::test::DatabaseFile::Demo, g_orders);
    const vek::test::WebServerProcess server(served(file));
    const std::string url = server.url() + "/vek/ivekwebserver.dll/sql";
    Orders pick;
    vek::HttpClient kept;
    const auto post = [&](vek::HttpClient& client, int order) {
        benchmark::DoNotOptimize(client.post(url, lookUpFields(file, order)));
    };
    post(kept, 100001); // warm-up: the server's attachment and caches
    std::vector<double> keptTimes, freshTimes, ratios;
    std::size_t keptConnections = 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::vector<int> orders = pick.next(g_requests);
        double keptTime = 0;
        double freshTime = 0;
        // The two take turns at going first.
        vek::bench::inTurn(
            turn++, {
                        [&] {
                            const std::size_t opened = kept.connectionsOpened();
                            const Clock::time_point start = Clock::now();
                            for (const int order : orders)
                                post(kept, order);
                            keptTime = std::chrono::duration<double>(Clock::now() - start).count();
                            keptConnections = kept.connectionsOpened() - opened;
                        },
                        [&] {
                            const Clock::time_point start = Clock::now();
                            for (const int order : orders) {
                                vek::HttpClient fresh;
                                post(fresh, order);
                            }
                            freshTime = std::chrono::duration<double>(Clock::now() - start).count();
                        },
                    });
        keptTimes.push_back(keptTime / static_cast<double>(g_requests));
        freshTimes.push_back(freshTime / static_cast<double>(g_requests));
        ratios.push_back(keptTime / freshTime);
    }
    g_keptOverFresh = {true, vek::bench::median(ratios)};
    state.counters["kept_us"] = vek::bench::median(keptTimes) * 1e6;
    state.counters["fresh_us"] = vek::bench::median(freshTimes) * 1e6;
    state.counters["kept_connections"] = static_cast<double>(keptConnections);
    state.counters["kept_ratio"] = g_keptOverFresh.value;
}

// The screen's components in web-server mode against one server.
struct WebLookUp
{
    WebLookUp(const vek::test::DatabaseFile& file, const std::string& url)
    {
        database.setUseRegProps(false);
        database.setDatabaseName(file.path());
        database.setParams({"user_name=SYSDBA", std::string("password=") + kPassword});
        database.infoMultiTierProps()->setActive(true);
        database.infoMultiTierProps()->setURL(url);
        query.setDatabase(&database);
        query.setTransaction(&transaction);
        query.setSQL(std::vector<std::string>(vek::kPedidosSql.begin(), vek::kPedidosSql.end()));
        database.setConnected(true);
    }

    double seconds(const std::vector<int>& orders)
    {
        const Clock::time_point start = Clock::now();
        for (const int order : orders) {
            query.close();
            query.params().paramByName("xpedido").setAsInteger(order);
            query.openQuery();
            if (query.recordCount() > 0)
                benchmark::DoNotOptimize(query.fieldByName("TOTAL").asFloat());
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    vek::TInfoIBDatabase database{nullptr};
    vek::TInfoIBTransaction transaction{nullptr};
    vek::TInfoIBQuery query{"Qry_Pedidos"};
};

void HttpsAgainstHttp(benchmark::State& state)
{
    const vek::test::DatabaseFile plainFile("plain", vek::test::DatabaseFile::Demo, g_orders);
    const vek::test::DatabaseFile tlsFile("tls", vek::test::DatabaseFile::Demo, g_orders);
    const vek::test::TestAuthority authority(vek::test::tempDir(), "bench");
    const vek::test::CertificateFiles certificate = authority.issue("server", {});
    ::setenv("VEK_CA_FILE", authority.certificateFile().c_str(), 1);
    const vek::test::WebServerProcess plainServer(served(plainFile));
    const vek::test::WebServerProcess tlsServer(
        served(tlsFile), {"--cert", certificate.certificate, "--key", certificate.key});
    WebLookUp plain(plainFile, plainServer.url());
    WebLookUp tls(tlsFile, tlsServer.url());
    Orders pick;
    const std::vector<int> warmUp = pick.next(g_lookups);
    plain.seconds(warmUp);
    tls.seconds(warmUp);
    std::vector<double> plainTimes, tlsTimes, ratios;
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::vector<int> orders = pick.next(g_lookups);
        double tlsTime = 0;
        double plainTime = 0;
        vek::bench::inTurn(turn++, {[&] { tlsTime = tls.seconds(orders); },
                                    [&] { plainTime = plain.seconds(orders); }});
        tlsTimes.push_back(tlsTime / static_cast<double>(g_lookups));
        plainTimes.push_back(plainTime / static_cast<double>(g_lookups));
        ratios.push_back(tlsTime / plainTime);
    }
    g_httpsOverHttp = {true, vek::bench::median(ratios)};
    state.counters["https_us"] = vek::bench::median(tlsTimes) * 1e6;
    state.counters["http_us"] = vek::bench::median(plainTimes) * 1e6;
    state.counters["https_ratio"] = g_httpsOverHttp.value;
    ::unsetenv("VEK_CA_FILE");
}

// A minimal Boost.Beast HTTP/1.1 server on 127.0.0.1 with a port the system picks: one thread,
// one connection at a time, kept alive; GET /health is answered 200 "ok\n" in text/plain (the
// bytes vek-webserver answers), anything else 404.
class BeastHealthServer
{
public:
    BeastHealthServer() : m_acceptor(m_context, {boost::asio::ip::make_address("127.0.0.1"), 0})
    {
        m_port = m_acceptor.local_endpoint().port();
        m_thread = std::thread([this] { serve(); });
    }

    ~BeastHealthServer()
    {
        m_stopping = true;
        // The thread waits in accept or in a read of the benchmark's connection, closed by
        // now: a connection of its own wakes it.
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket wake(m_context);
        wake.connect({boost::asio::ip::make_address("127.0.0.1"), m_port}, ignored);
        wake.close(ignored);
        m_thread.join();
    }

    BeastHealthServer(const BeastHealthServer&) = delete;
    BeastHealthServer& operator=(const BeastHealthServer&) = delete;

    int port() const { return m_port; }

private:
    void serve()
    {
        namespace http = boost::beast::http;
        while (!m_stopping) {
            boost::system::error_code error;
            boost::asio::ip::tcp::socket socket(m_context);
            m_acceptor.accept(socket, error);
            if (error || m_stopping)
                continue;
            socket.set_option(boost::asio::ip::tcp::no_delay(true), error);
            boost::beast::flat_buffer buffer;
            for (;;) {
                http::request<http::string_body> request;
                http::read(socket, buffer, request, error);
                if (error)
                    break;
                const bool health =
                    request.method() == http::verb::get && request.target() == "/health";
                http::response<http::string_body> response(
                    health ? http::status::ok : http::status::not_found, request.version());
                response.set(http::field::content_type, "text/plain");
                response.keep_alive(request.keep_alive());
                response.body() = health ? "ok\n" : "not found\n";
                response.prepare_payload();
                http::write(socket, response, error);
                if (error || !response.keep_alive())
                    break;
            }
        }
    }

    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// One kept connection to 127.0.0.1:port sending GET /health and reading each answer through
// its Content-Length; the same code for both servers.
class HealthClient
{
public:
    explicit HealthClient(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_socket < 0)
            throw std::runtime_error("no socket");
        const int on = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_socket);
            throw std::runtime_error("no connection to port " + std::to_string(port));
        }
    }

    ~HealthClient() { ::close(m_socket); }

    HealthClient(const HealthClient&) = delete;
    HealthClient& operator=(const HealthClient&) = delete;

    /// Sends one request and reads its answer; throws unless it is 200 with body "ok\n".
    void get()
    {
        static constexpr std::string_view request =
            "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(m_socket, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
            throw std::runtime_error("the request was not sent");
        m_answer.clear();
        std::size_t headEnd = std::string::npos;
        std::size_t total = 0;
        for (;;) {
            if (headEnd == std::string::npos) {
                headEnd = m_answer.find("\r\n\r\n");
                if (headEnd != std::string::npos)
                    total = headEnd + 4 + contentLength(headEnd);
            }
            if (headEnd != std::string::npos && m_answer.size() >= total)
                break;
            char chunk[4096];
            const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
            if (got <= 0)
                throw std::runtime_error("the connection closed before the answer's end");
            m_answer.append(chunk, static_cast<std::size_t>(got));
        }
        if (!m_answer.starts_with("HTTP/1.1 200 ") || m_answer.size() != total ||
            !m_answer.ends_with("\r\n\r\nok\n"))
            throw std::runtime_error("unexpected answer: " + m_answer);
    }

private:
    std::size_t contentLength(std::size_t headEnd) const
    {
        std::string head = m_answer.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t field = head.find("\r\ncontent-length:");
        if (field == std::string::npos)
            throw std::runtime_error("an answer without Content-Length: " + m_answer);
        return static_cast<std::size_t>(std::atol(head.c_str() + field + 17));
    }

    int m_socket = -1;
    std::string m_answer;
};

void HealthAgainstBeast(benchmark::State& state)
{
    const vek::test::DatabaseFile file("health", vek::test::DatabaseFile::Demo, g_orders);
    const vek::test::WebServerProcess server(served(file));
    const BeastHealthServer beast;
    HealthClient vek(server.port());
    HealthClient baseline(beast.port());
    const auto seconds = [](HealthClient& client) {
        const Clock::time_point start = Clock::now();
        for (long i = 0; i < g_health; ++i)
            client.get();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    seconds(vek); // warm-up: both servers' first answers, the caches
    seconds(baseline);
    std::vector<double> vekTimes, beastTimes, ratios;
    std::size_t turn = 0;
    for (auto _ : state) {
        double vekTime = 0;
        double beastTime = 0;
        vek::bench::inTurn(
            turn++, {[&] { vekTime = seconds(vek); }, [&] { beastTime = seconds(baseline); }});
        vekTimes.push_back(vekTime / static_cast<double>(g_health));
        beastTimes.push_back(beastTime / static_cast<double>(g_health));
        ratios.push_back(vekTime / beastTime);
    }
    g_vekOverBeast = {true, vek::bench::median(ratios)};
    state.counters["vek_us"] = vek::bench::median(vekTimes) * 1e6;
    state.counters["beast_us"] = vek::bench::median(beastTimes) * 1e6;
    state.counters["health_ratio"] = g_vekOverBeast.value;
}

BENCHMARK(KeptAgainstFresh)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(HttpsAgainstHttp)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(HealthAgainstBeast)->Iterations(15)->Unit(benchmark::kMillisecond);

// The /health row, a goal only in a full run.
bool checkHealth()
{
    if (!g_vekOverBeast.ran)
        return true; // a filtered run
    const std::string what = "/health on a kept connection, vek-webserver over a minimal "
                             "Boost.Beast server";
    if (!fullRun()) {
        vek::bench::reportFigure(what, vek::bench::fixed(g_vekOverBeast.value));
        return true;
    }
    return vek::bench::reportGoal(what, vek::bench::fixed(g_vekOverBeast.value), "<= 1.2",
                                  g_vekOverBeast.value <= 1.2);
}

bool checkGoals()
{
    const bool health = checkHealth();
    if (!g_keptOverFresh.ran || !g_httpsOverHttp.ran)
        return health; // a filtered run
    const std::string requests = std::to_string(g_requests) + " look-up requests";
    const std::string lookups = std::to_string(g_lookups) + " web look-ups";
    if (!fullRun()) {
        vek::bench::reportFigure(requests + " on one kept connection over as many on fresh ones",
                                 vek::bench::fixed(g_keptOverFresh.value));
        vek::bench::reportFigure(lookups + " over https over the same over http",
                                 vek::bench::fixed(g_httpsOverHttp.value));
        return health;
    }
    bool met = vek::bench::reportGoal(
        requests + " on one kept connection over as many on fresh ones",
        vek::bench::fixed(g_keptOverFresh.value), "<= 1.0", g_keptOverFresh.value <= 1.0);
    met &= vek::bench::reportGoal(lookups + " over https over the same over http",
                                  vek::bench::fixed(g_httpsOverHttp.value), "<= 1.2",
                                  g_httpsOverHttp.value <= 1.2);
    return met && health;
}

} // namespace

int main(int argc, char** argv)
{
    // This program's own options, "--NAME=N" with N positive; the rest goes to Google
    // Benchmark.
    const std::pair<std::string_view, long*> options[] = {{"--orders=", &g_orders},
                                                          {"--requests=", &g_requests},
                                                          {"--lookups=", &g_lookups},
                                                          {"--health=", &g_health}};
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto own =
            std::find_if(std::begin(options), std::end(options),
                         [&](const auto& option) { return argument.starts_with(option.first); });
        if (own == std::end(options)) {
            rest.push_back(argv[i]);
            continue;
        }
        *own->second = std::atol(argv[i] + own->first.size());
        if (*own->second < 1) {
            std::fprintf(stderr, "%.*s takes a positive number\n",
                         static_cast<int>(own->first.size() - 1), own->first.data());
            return 2;
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    // The run's temporary folder (databases, certificates, the servers' logs).
    vek::test::TempDirEnvironment folder;
    folder.SetUp();
    int status = 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        status = checkGoals() ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vek_web_connection_bench: %s\n", failure.what());
        status = 2;
    }
    folder.TearDown();
    return status;
}
