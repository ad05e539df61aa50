// inlineParams on SQL texts of 10 kB, 100 kB and 1 MB with four parameters whose placeholders
// come back every 50 characters, each size measured beside a baseline: one copying pass that
// replaces every placeholder by a fixed literal, the floor for any correct implementation. The
// sizes and their baselines take turns within each iteration.
// Counters per size: median_us and baseline_us (median times per text of inlineParams and of
// the baseline) and ratio (their quotient).
// When all three sizes ran, the goals are checked at the end: ratio at most 8 at every size,
// and ten times the text at most twelve times the time; they are reported as bench/run reads
// them (BenchReport.h). A failed goal gives exit status 1.

#include "data/VEKUtils.h"
#include "platform/core/dataset/TParams.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::array<std::string_view, 4> kNames = {"xpedido", "cliente", "valor", "data"};

// Chunks of exactly 50 characters, each with one placeholder, the four names in turn; every
// second chunk ends in a line break, as SQL written over several lines does.
std::string makeSql(std::size_t size)
{
    std::string sql;
    sql.reserve(size + 50);
    std::size_t chunk = 0;
    while (sql.size() < size) {
        std::string piece = "(pedidos_mestre.campo = :";
        piece += kNames[chunk % kNames.size()];
        piece += ") and ";
        piece.resize(48, 'x');
        piece += (chunk % 2 == 0) ? "\r\n" : " ,";
        sql += piece;
        ++chunk;
    }
    sql.resize(size);
    return sql;
}

vek::TParams makeParams()
{
    vek::TParams params;
    params.createParam(vek::ftUnknown, "xpedido", vek::ptInput).setAsInteger(123);
    params.createParam(vek::ftUnknown, "cliente", vek::ptInput).setAsString("O'Brien");
    params.createParam(vek::ftUnknown, "valor", vek::ptInput).setAsFloat(1234.5);
    params.createParam(vek::ftUnknown, "data", vek::ptInput)
        .setAsDateTime(vek::encodeDate(2024, 3, 15));
    return params;
}

bool isDelimiter(char c)
{
    return vek::kSqlWordDelimiters.contains(c);
}

// The floor: one pass, copying the text and putting a fixed literal in place of every
// placeholder of the four names.
std::string baseline(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t copied = 0;
    std::size_t from = 0;
    while ((from = text.find(':', from)) != std::string_view::npos) {
        std::size_t end = from + 1;
        for (const std::string_view name : kNames) {
            if (text.compare(from + 1, name.size(), name) == 0 &&
                (from + 1 + name.size() == text.size() ||
                 isDelimiter(text[from + 1 + name.size()]))) {
                end = from + 1 + name.size();
                break;
            }
        }
        if (end > from + 1) {
            out.append(text, copied, from - copied);
            out.append("42");
            copied = end;
        }
        from = end;
    }
    out.append(text, copied);
    return out;
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2),
                     samples.end());
    return samples[samples.size() / 2];
}

std::map<std::size_t, double> g_seconds;
std::map<std::size_t, double> g_ratios;

constexpr std::size_t kSizes[] = {10 * 1024, 100 * 1024, 1024 * 1024};

// Every size and its baseline in each iteration, the six sides taking turns at going first, so
// that a change in the machine's other load falls on all of them alike (the growth from one
// size to the next is a comparison as much as each ratio). Each side runs on as many texts as
// make about one megabyte, so that every sample is long enough to time.
void inlineParamsAgainstBaseline(benchmark::State& state)
{
    const vek::TParams params = makeParams();
    const vek::RegionalSettings settings = vek::RegionalSettings::portugueseBrazil();
    struct Size
    {
        std::size_t bytes;
        std::string sql;
        int texts;
        std::vector<double> inlined, baselines;
    };
    std::vector<Size> sizes;
    for (const std::size_t bytes : kSizes)
        sizes.push_back({bytes, makeSql(bytes), static_cast<int>(kSizes[2] / bytes), {}, {}});
    const auto perText = [](int texts, const auto& body) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < texts; ++i)
            body();
        return std::chrono::duration<double>(Clock::now() - start).count() / texts;
    };
    std::vector<std::function<void()>> sides;
    for (Size& size : sizes) {
        sides.push_back([&] {
            size.baselines.push_back(
                perText(size.texts, [&] { benchmark::DoNotOptimize(baseline(size.sql)); }));
        });
        sides.push_back([&] {
            size.inlined.push_back(perText(size.texts, [&] {
                benchmark::DoNotOptimize(vek::inlineParams(size.sql, params, settings));
            }));
        });
    }
    vek::bench::inTurn(0, sides); // warm-up
    for (Size& size : sizes) {
        size.baselines.clear();
        size.inlined.clear();
    }
    std::size_t turn = 0;
    for (auto _ : state)
        vek::bench::inTurn(turn++, sides);

    for (const Size& size : sizes) {
        const double inlined = median(size.inlined);
        const double floor = median(size.baselines);
        const std::string kB = std::to_string(size.bytes / 1024) + "kB";
        state.counters[kB + "_median_us"] = inlined * 1e6;
        state.counters[kB + "_baseline_us"] = floor * 1e6;
        state.counters[kB + "_ratio"] = inlined / floor;
        g_seconds[size.bytes] = inlined;
        g_ratios[size.bytes] = inlined / floor;
    }
}

BENCHMARK(inlineParamsAgainstBaseline)->Iterations(61)->Unit(benchmark::kMillisecond);

bool checkGoals()
{
    const auto& sizes = kSizes;
    for (const std::size_t size : sizes) {
        if (!g_seconds.count(size)) {
            std::printf("goals not checked: not every size ran\n");
            return true;
        }
    }
    bool met = true;
    for (const std::size_t size : sizes) {
        met &= vek::bench::reportGoal(
            "inlineParams on " + std::to_string(size / 1024) + " kB, over one copying pass",
            vek::bench::fixed(g_ratios[size]), "<= 8", g_ratios[size] <= 8.0);
    }
    for (std::size_t i = 0; i + 1 < std::size(sizes); ++i) {
        const double growth = g_seconds[sizes[i + 1]] / g_seconds[sizes[i]];
        met &=
            vek::bench::reportGoal("inlineParams, " + std::to_string(sizes[i] / 1024) + " kB -> " +
                                       std::to_string(sizes[i + 1] / 1024) + " kB, time grows",
                                   vek::bench::fixed(growth), "<= 12", growth <= 12.0);
    }
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process: otherwise the allocator hands it back after each
    // run once a run's buffers pass its give-back threshold, and the page faults of the next
    // run swamp what is measured (whichever function crosses the threshold first pays).
    // Both the baseline and inlineParams run under this policy.
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return checkGoals() ? 0 : 1;
}
