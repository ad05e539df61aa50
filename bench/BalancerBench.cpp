// The web tier behind HAProxy (docs/haproxy/vek.cfg) against one web server reached directly:
// clients on loopback, each on a thread of its own with its own HTTP client, send the screen's
// order look-up for a fixed time, first to one vek-webserver, then through HAProxy to two of
// them, all on the same Firebird server database of generated orders. The baseline of the
// ratio is the one server's throughput in the same run.
//
// vek_balancer_bench [--clients N] [--seconds S] [--orders N]
//   defaults: 32 clients for 20 s each way, 100,000 orders.
//
// Reported (BenchReport.h): each way's throughput, median and 99th percentile latency and
// errors, and the ratio of the balanced throughput to the direct one. Goal, when it runs with
// the defaults: no error either way. Needs HAProxy and the Firebird server fixture of the tests
// (bench/run starts it).

#include "data/PedidosSql.h"
#include "data/VEKUtils.h"
#include "platform/core/dataset/TParams.h"
#include "platform/core/http/HttpClient.h"
#include "platform/core/text/RegionalSettings.h"

#include "install/BalancerProcesses.h"
#include "support/DatabaseFile.h"
#include "support/ServerAccount.h"
#include "support/TestEnvironment.h"

#include "BenchReport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options
{
    int clients = 32;
    double seconds = 20;
    long orders = 100000;

    bool full() const { return clients == 32 && seconds >= 20 && orders == 100000; }
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--clients")
            options.clients = std::atoi(value);
        else if (name == "--seconds")
            options.seconds = std::atof(value);
        else if (name == "--orders")
            options.orders = std::atol(value);
        else
            return false;
    }
    return argc % 2 == 1 && options.clients > 0 && options.seconds > 0 && options.orders > 0;
}

struct Phase
{
    long requests = 0;
    long errors = 0;
    double elapsed = 0;
    std::vector<double> latencies; // seconds
    std::string firstError;

    double throughput() const { return elapsed > 0 ? static_cast<double>(requests) / elapsed : 0; }
    double percentile(double fraction) const
    {
        if (latencies.empty())
            return 0;
        std::vector<double> sorted = latencies;
        const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(index),
                         sorted.end());
        return sorted[index];
    }
};

struct Target
{
    std::string url;
    std::string database;
    std::string user;
    std::string password;
};

// clients web clients looking up random orders at url for seconds, as the module posts them.
Phase drive(const Target& target, int clients, double seconds, long orders)
{
    std::string sql;
    for (const std::string_view line : vek::kPedidosSql) {
        sql += line;
        sql += "\r\n";
    }
    const vek::RegionalSettings settings = vek::RegionalSettings::portugueseBrazil();
    std::mutex mutex;
    Phase phase;
    const Clock::time_point start = Clock::now();
    const Clock::time_point until =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client) {
        threads.emplace_back([&, client] {
            vek::HttpClient http;
            http.setConnectTimeout(std::chrono::seconds(10));
            http.setTimeout(std::chrono::seconds(60));
            std::mt19937 random(static_cast<unsigned>(client) * 7919u + 1u);
            std::uniform_int_distribution<long> pick(0, orders - 1);
            std::vector<double> latencies;
            long errors = 0;
            std::string firstError;
            while (Clock::now() < until) {
                vek::TParams params;
                params.createParam(vek::ftUnknown, "xpedido", vek::ptInput)
                    .setAsInteger(static_cast<std::int32_t>(100001 + pick(random)));
                const std::string text = vek::inlineParams(sql, params, settings);
                const Clock::time_point sent = Clock::now();
                std::string failure;
                try {
                    const std::string answer =
                        http.post(target.url, {"z=false", "db=" + target.database,
                                               "u=" + target.user, "p=" + target.password,
                                               "q=" + text});
                    if (answer.empty() || answer.find("<TITLE>VEK.Net</TITLE>") != std::string::npos)
                        failure = "no packet: " + answer.substr(0, 300);
                } catch (const std::exception& error) {
                    failure = error.what();
                }
                latencies.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
                if (!failure.empty() && errors++ == 0)
                    firstError = failure;
            }
            std::lock_guard lock(mutex);
            phase.requests += static_cast<long>(latencies.size());
            phase.errors += errors;
            phase.latencies.insert(phase.latencies.end(), latencies.begin(), latencies.end());
            if (phase.firstError.empty())
                phase.firstError = firstError;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    phase.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return phase;
}

void reportPhase(const std::string& name, const Phase& phase, bool goals, bool& met)
{
    vek::bench::reportFigure(name + ", throughput",
                             vek::bench::fixed(phase.throughput(), 0) + " look-ups/s");
    vek::bench::reportFigure(name + ", latency p50",
                             vek::bench::fixed(phase.percentile(0.50) * 1e3, 2) + " ms");
    vek::bench::reportFigure(name + ", latency p99",
                             vek::bench::fixed(phase.percentile(0.99) * 1e3, 2) + " ms");
    const std::string errors = std::to_string(phase.errors) + " of " + std::to_string(phase.requests);
    if (goals)
        met &= vek::bench::reportGoal(name + ", errors", errors, "0", phase.errors == 0);
    else
        vek::bench::reportFigure(name + ", errors", errors);
    if (!phase.firstError.empty())
        std::printf("first error of %s: %s\n", name.c_str(), phase.firstError.c_str());
}

int run(const Options& options)
{
    if (!vek::test::haveHaproxy()) {
        std::fprintf(stderr, "vek_balancer_bench: needs HAProxy (/usr/sbin/haproxy)\n");
        return 2;
    }
    const vek::test::ServerAccount account = vek::test::serverAccount();
    if (account.user.empty()) {
        std::fprintf(stderr, "vek_balancer_bench: needs the Firebird server fixture's account "
                             "(VEK_TEST_FB_USER, VEK_TEST_FB_PASSWORD_FILE)\n");
        return 2;
    }
    const vek::test::DatabaseFile file("balanced-load", vek::test::DatabaseFile::Demo, options.orders);
    const std::string folder = vek::test::tempDir();
    const std::vector<std::string> serving{};
    vek::test::WebServer web1(0, serving, folder + "/web1.log");
    vek::test::WebServer web2(0, serving, folder + "/web2.log");
    const vek::test::Balancer balancer(web1.port(), web2.port(), folder + "/haproxy.log");
    const auto target = [&](int port) {
        return Target{"http://" + vek::test::loopback(port) + "/vek/ivekwebserver.dll/sql",
                      file.serverName(), account.user, account.password};
    };
    std::printf("%ld orders, %d clients for %.0f s each way, %u cores\n", options.orders,
                options.clients, options.seconds, std::max(1u, std::thread::hardware_concurrency()));

    drive(target(web1.port()), options.clients, std::min(1.0, options.seconds), options.orders); // warm-up
    const Phase direct = drive(target(web1.port()), options.clients, options.seconds, options.orders);
    const Phase balanced =
        drive(target(balancer.port()), options.clients, options.seconds, options.orders);

    const bool goals = options.full();
    bool met = true;
    const std::string clients = std::to_string(options.clients) + " clients";
    reportPhase("one web server directly, " + clients, direct, goals, met);
    reportPhase("two web servers behind HAProxy, " + clients, balanced, goals, met);
    const double ratio = direct.throughput() > 0 ? balanced.throughput() / direct.throughput() : 0;
    vek::bench::reportFigure("two behind HAProxy over one directly, " + clients + "' throughput",
                             vek::bench::fixed(ratio));
    if (!goals)
        return direct.errors == 0 && balanced.errors == 0 ? 0 : 1;
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: vek_balancer_bench [--clients N] [--seconds S] [--orders N]\n");
        return 2;
    }
    // The run's temporary folder (databases, the servers' logs), as the integration tests have.
    vek::test::TempDirEnvironment folder;
    folder.SetUp();
    int status = 1;
    try {
        status = run(options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vek_balancer_bench: %s\n", failure.what());
        status = 2;
    }
    folder.TearDown();
    return status;
}
