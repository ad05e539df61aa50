// The web server's check of a user and password for a file of the embedded engine: a look-up
// that the cache of verified logins answers against one that runs the password hash
// (Argon2id at the interactive limits of --hash-password), in the same run. Goal: a remembered
// login costs at most a hundredth of a checked one, so that the requests after the first keep
// their speed.
//
// Then the same HTTP core and admission as the server's, in this process: a known user's
// look-ups from 127.0.0.1 while 64 connections from 127.0.0.2 send wrong passwords as fast as
// they are answered, against the same look-ups alone. Goal: at most 3 times as long (before
// the checks ran on threads of their own: a thousand times).

#include "BenchReport.h"

#include "server/Access.h"
#include "server/AccessRoutes.h"
#include "server/Cancellation.h"
#include "server/HttpServer.h"
#include "server/WebRouter.h"
#include "support/RawClient.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "Senha-da-Ana 1";
const std::vector<vek::server::DatabaseEntry> kDatabases = {{"vendas", "/srv/vendas.fdb"}};

bool g_ran = false;
double g_ratio = 0;

/// Seconds per admitted login of access, over count logins.
double secondsPerLogin(const vek::server::Access& access, int count, benchmark::State& state)
{
    const auto started = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (!access.admit("vendas", "ana", kPassword).target)
            state.SkipWithError("the right password was refused");
    }
    return std::chrono::duration<double>(Clock::now() - started).count() / count;
}

void RememberedAgainstChecked(benchmark::State& state)
{
    const std::vector<vek::server::UserEntry> users = {
        {"ana", vek::server::hashPassword(kPassword)}};
    const vek::server::Access checking(kDatabases, users, 0s);
    const vek::server::Access remembering(kDatabases, users, 300s);
    remembering.admit("vendas", "ana", kPassword);
    std::vector<double> checked, remembered, ratios;
    std::size_t turn = 0;
    for (auto _ : state) {
        double check = 0;
        double memory = 0;
        vek::bench::inTurn(turn++, {[&] { check = secondsPerLogin(checking, 3, state); },
                                    [&] { memory = secondsPerLogin(remembering, 3000, state); }});
        checked.push_back(check);
        remembered.push_back(memory);
        ratios.push_back(memory / check);
    }
    g_ran = true;
    g_ratio = vek::bench::median(ratios);
    state.counters["checked_us"] = vek::bench::median(checked) * 1e6;
    state.counters["remembered_us"] = vek::bench::median(remembered) * 1e6;
    state.counters["remembered_ratio"] = g_ratio;
}

BENCHMARK(RememberedAgainstChecked)->Iterations(5)->Unit(benchmark::kMillisecond);

bool g_floodRan = false;
double g_floodRatio = 0;

std::string formPost(const std::string& action, const std::string& body)
{
    return "POST /vek/mod/" + action +
           " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

/// Seconds per look-up of ana's, each on a connection of its own, over count look-ups.
double secondsPerLookUp(int port, int count, benchmark::State& state)
{
    const auto started = Clock::now();
    for (int i = 0; i < count; ++i) {
        vek::test::RawClient client(port);
        client.send(formPost("sql", std::string("db=vendas&u=ana&p=") + kPassword));
        const std::string answer = client.readAnswer(30s);
        if (answer.find("\r\n\r\nrows") == std::string::npos) {
            std::fprintf(stderr, "not answered (connected %d): %s\n", client.connected(),
                         answer.substr(0, 300).c_str());
            state.SkipWithError("a look-up was not answered");
        }
    }
    return std::chrono::duration<double>(Clock::now() - started).count() / count;
}

void LookUpsDuringAFloodOfWrongPasswords(benchmark::State& state)
{
    const std::vector<vek::server::UserEntry> users = {
        {"ana", vek::server::hashPassword(kPassword)},
        {"SYSDBA", vek::server::hashPassword("outra senha")}};
    const vek::server::Access access(kDatabases, users, 300s);
    vek::server::WebRouter router;
    const auto refusal = [](const std::string& text) { return vek::server::WebAnswer{200, text}; };
    using vek::server::LoginRequest;
    using vek::server::SqlRequest;
    router.addRoute<LoginRequest>(
        "login", {&LoginRequest::read, vek::server::admissionOf(access, refusal),
                  [](const LoginRequest&, const std::any&, vek::server::Cancellation&) {
                      return vek::server::WebAnswer{200, "true"};
                  }});
    // Stands for a look-up: what runs after the admission is the same for both.
    router.addRoute<SqlRequest>(
        "sql", {&SqlRequest::read, vek::server::admissionOf(access, refusal),
                [](const SqlRequest&, const std::any&, vek::server::Cancellation&) {
                    return vek::server::WebAnswer{200, "rows"};
                }});
    vek::server::HttpServer server(router, vek::server::HttpLimits(),
                                   std::max(8u, std::thread::hardware_concurrency()));
    const int port = server.listen("127.0.0.1", 0);
    std::thread serving([&server] { server.run(); });
    secondsPerLookUp(port, 1, state); // remembered from here on

    std::vector<double> alone, flooded, ratios;
    std::size_t turn = 0;
    for (auto _ : state) {
        double quiet = 0;
        double loud = 0;
        // Alone and during the flood in turns, each going first as often as the other.
        const auto duringFlood = [&] {
            std::atomic<bool> stop{false};
            std::vector<std::thread> flood;
            for (int c = 0; c < 64; ++c) {
                flood.emplace_back([&, c] {
                    for (int i = 0; !stop; ++i) {
                        vek::test::RawClient client(port, "127.0.0.2");
                        client.send(formPost("login", "db=vendas&u=SYSDBA&p=errada-" +
                                                          std::to_string(c) + "-" +
                                                          std::to_string(i)));
                        client.readAnswer(2s);
                    }
                });
            }
            std::this_thread::sleep_for(300ms);
            loud = secondsPerLookUp(port, 200, state);
            stop = true;
            for (std::thread& thread : flood)
                thread.join();
        };
        vek::bench::inTurn(turn++,
                           {[&] { quiet = secondsPerLookUp(port, 200, state); }, duringFlood});
        alone.push_back(quiet);
        flooded.push_back(loud);
        ratios.push_back(loud / quiet);
    }
    server.stop();
    serving.join();
    g_floodRan = true;
    g_floodRatio = vek::bench::median(ratios);
    state.counters["alone_us"] = vek::bench::median(alone) * 1e6;
    state.counters["flooded_us"] = vek::bench::median(flooded) * 1e6;
    state.counters["flood_ratio"] = g_floodRatio;
}

BENCHMARK(LookUpsDuringAFloodOfWrongPasswords)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const bool full = argc == 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool met = true;
    if (g_ran) {
        const std::string what = "a remembered login over one checked by its password hash";
        if (full)
            met = vek::bench::reportGoal(what, vek::bench::fixed(g_ratio, 5), "<= 0.01",
                                         g_ratio <= 0.01) &&
                  met;
        else
            vek::bench::reportFigure(what, vek::bench::fixed(g_ratio, 5));
    }
    if (g_floodRan) {
        const std::string what = "a known user's look-up while 64 connections of another address "
                                 "send wrong passwords, over the same look-up alone";
        if (full)
            met = vek::bench::reportGoal(what, vek::bench::fixed(g_floodRatio, 2), "<= 3",
                                         g_floodRatio <= 3) &&
                  met;
        else
            vek::bench::reportFigure(what, vek::bench::fixed(g_floodRatio, 2));
    }
    return met ? 0 : 1;
}
