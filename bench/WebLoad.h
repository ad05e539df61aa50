#pragma once

// The web load of the benchmarks: clients on loopback, each on a thread of its own with its own
// HTTP client, sending the deliveries screen's order look-up (the SQL text with a random order
// number of a database of generated orders written into it, posted to .../sql as the module
// posts it) for a fixed time; and the lines that report one such phase.

#include "data/PedidosSql.h"
#include "data/VEKUtils.h"
#include "platform/core/dataset/TParams.h"
#include "platform/core/http/HttpClient.h"
#include "platform/core/text/RegionalSettings.h"

#include "BenchReport.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vek::bench {

/// What every request carries but the order number.
struct Target
{
    std::string url;
    std::string database;
    std::string user;
    std::string password;
};

/// The look-up's SQL text as the query component holds it: each line followed by CR LF.
inline std::string lookupSql()
{
    std::string sql;
    for (const std::string_view line : vek::kPedidosSql) {
        sql += line;
        sql += "\r\n";
    }
    return sql;
}

struct Phase
{
    long requests = 0;
    long errors = 0;
    double elapsed = 0;
    std::vector<double> latencies; // seconds
    std::string firstError;

    double throughput() const { return elapsed > 0 ? static_cast<double>(requests) / elapsed : 0; }

    /// Adds another run of the same kind.
    void add(const Phase& other)
    {
        requests += other.requests;
        errors += other.errors;
        elapsed += other.elapsed;
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
        if (firstError.empty())
            firstError = other.firstError;
    }
};

inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                     values.end());
    return values[index];
}

// A client's look-up: it sends the text with the order number written in and answers what
// went wrong, or empty text.
using LookUp = std::function<std::string(const std::string& sql)>;

// clients clients, made by make(client) before the clock starts, each on a thread of its own
// looking up random orders for seconds.
inline Phase drive(int clients, double seconds, long orders, const std::function<LookUp(int)>& make)
{
    const std::string sql = lookupSql();
    const vek::RegionalSettings settings = vek::RegionalSettings::portugueseBrazil();
    std::vector<LookUp> lookUps;
    for (int client = 0; client < clients; ++client)
        lookUps.push_back(make(client));
    std::mutex mutex;
    Phase phase;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point until =
        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client) {
        threads.emplace_back([&, client] {
            const LookUp& lookUp = lookUps[static_cast<std::size_t>(client)];
            std::mt19937 random(static_cast<unsigned>(client) * 7919u + 1u);
            std::uniform_int_distribution<long> pick(0, orders - 1);
            std::vector<double> latencies;
            long errors = 0;
            std::string firstError;
            while (std::chrono::steady_clock::now() < until) {
                vek::TParams params;
                params.createParam(vek::ftUnknown, "xpedido", vek::ptInput)
                    .setAsInteger(static_cast<std::int32_t>(100001 + pick(random)));
                const std::string text = vek::inlineParams(sql, params, settings);
                const std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
                std::string failure;
                try {
                    failure = lookUp(text);
                } catch (const std::exception& error) {
                    failure = error.what();
                }
                latencies.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
                if (!failure.empty()) {
                    ++errors;
                    if (firstError.empty())
                        firstError = failure;
                }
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
    phase.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return phase;
}

// clients web clients, each with its HTTP client, posting the look-up as the module posts it.
inline Phase driveWeb(const Target& target, int clients, double seconds, long orders)
{
    return drive(clients, seconds, orders, [&target](int) -> LookUp {
        auto http = std::make_shared<vek::HttpClient>();
        http->setConnectTimeout(std::chrono::seconds(10));
        http->setTimeout(std::chrono::seconds(60));
        return [http, &target](const std::string& sql) -> std::string {
            const std::string answer =
                http->post(target.url, {"z=false", "db=" + target.database, "u=" + target.user,
                                        "p=" + target.password, "q=" + sql});
            if (answer.empty())
                return "empty answer";
            if (answer.find("<TITLE>VEK.Net</TITLE>") != std::string::npos)
                return "error page: " + answer.substr(0, 300);
            return {};
        };
    });
}

inline void reportPhase(const std::string& name, const Phase& phase, bool goals, bool& met)
{
    vek::bench::reportFigure(name + ", throughput",
                             vek::bench::fixed(phase.throughput(), 0) + " look-ups/s");
    vek::bench::reportFigure(name + ", latency p50",
                             vek::bench::fixed(percentile(phase.latencies, 0.50) * 1e3, 2) + " ms");
    vek::bench::reportFigure(name + ", latency p99",
                             vek::bench::fixed(percentile(phase.latencies, 0.99) * 1e3, 2) + " ms");
    const std::string errors =
        std::to_string(phase.errors) + " of " + std::to_string(phase.requests);
    if (goals)
        met &= vek::bench::reportGoal(name + ", errors", errors, "0", phase.errors == 0);
    else
        vek::bench::reportFigure(name + ", errors", errors);
    if (!phase.firstError.empty())
        std::printf("first error of %s: %s\n", name.c_str(), phase.firstError.c_str());
}

/// Runs run in the run's temporary folder (databases, the servers' logs), as the integration
/// tests have it; a failure it throws is reported on standard error as program's, with exit
/// status 2.
inline int runInTemporaryFolder(const char* program, const std::function<int()>& run)
{
    vek::test::TempDirEnvironment folder;
    folder.SetUp();
    int status = 1;
    try {
        status = run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", program, failure.what());
        status = 2;
    }
    folder.TearDown();
    return status;
}

} // namespace vek::bench
