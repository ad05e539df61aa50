// The web server's check of a user and password for a file of the embedded engine: a look-up
// that the cache of verified logins answers against one that runs the password hash
// (Argon2id at the interactive limits of --hash-password), in the same run. Goal: a remembered
// login costs at most a hundredth of a checked one, so that the requests after the first keep
// their speed.

#include "BenchReport.h"

#include "server/Access.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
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

} // namespace

int main(int argc, char** argv)
{
    const bool full = argc == 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_ran)
        return 0;
    const std::string what = "a remembered login over one checked by its password hash";
    if (!full) {
        vek::bench::reportFigure(what, vek::bench::fixed(g_ratio, 5));
        return 0;
    }
    return vek::bench::reportGoal(what, vek::bench::fixed(g_ratio, 5), "<= 0.01", g_ratio <= 0.01)
               ? 0
               : 1;
}
