// The web path's connections, measured beside baselines in the same run against vek-webserver
// on 127.0.0.1 over demo databases of ORDERS generated orders (each server on a file of its
// own: the embedded engine opens a file for one process):
// - KeptAgainstFresh: REQUESTS look-up requests (the screen's statement with a random order
//   number written in, posted to .../sql as the module posts it) by one HTTP client, which keeps
//   its connection, against as many requests each made by a new client on a new connection;
// - HttpsAgainstHttp: LOOKUPS look-ups of the query component in web-server mode over https
//   (a certificate of an authority made for the run, trusted through VEK_CA_FILE) against the
//   same over http.
// Each iteration times both sides in turn; the ratios are medians of the quotients taken within
// one iteration. Goals, checked when the program runs with its defaults: kept over fresh at most
// 1.0, https over http at most 1.2. A missed goal gives exit 1.
//
// vek_web_connection_bench [--orders=N] [--requests=N] [--lookups=N] and Google Benchmark's
// arguments; defaults 10,000 orders, 300 requests, 200 look-ups.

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kFullOrders = 10000;
constexpr int kFullRequests = 300;
constexpr int kFullLookups = 200;
long g_orders = kFullOrders;
long g_requests = kFullRequests;
long g_lookups = kFullLookups;

bool fullRun()
{
    return g_orders == kFullOrders && g_requests == kFullRequests && g_lookups == kFullLookups;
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

BENCHMARK(KeptAgainstFresh)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(HttpsAgainstHttp)->Iterations(7)->Unit(benchmark::kMillisecond);

bool checkGoals()
{
    if (!g_keptOverFresh.ran || !g_httpsOverHttp.ran)
        return true; // a filtered run
    const std::string requests = std::to_string(g_requests) + " look-up requests";
    const std::string lookups = std::to_string(g_lookups) + " web look-ups";
    if (!fullRun()) {
        vek::bench::reportFigure(requests + " on one kept connection over as many on fresh ones",
                                 vek::bench::fixed(g_keptOverFresh.value));
        vek::bench::reportFigure(lookups + " over https over the same over http",
                                 vek::bench::fixed(g_httpsOverHttp.value));
        return true;
    }
    bool met = vek::bench::reportGoal(
        requests + " on one kept connection over as many on fresh ones",
        vek::bench::fixed(g_keptOverFresh.value), "<= 1.0", g_keptOverFresh.value <= 1.0);
    met &= vek::bench::reportGoal(lookups + " over https over the same over http",
                                  vek::bench::fixed(g_httpsOverHttp.value), "<= 1.2",
                                  g_httpsOverHttp.value <= 1.2);
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    // This program's own options, "--NAME=N" with N positive; the rest goes to Google
    // Benchmark.
    const std::pair<std::string_view, long*> options[] = {
        {"--orders=", &g_orders}, {"--requests=", &g_requests}, {"--lookups=", &g_lookups}};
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
