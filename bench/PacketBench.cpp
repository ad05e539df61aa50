// Loading data packets into the client data set and inflating answers, each measured beside a
// baseline in the same run:
// - XmlLoad/N: an XML packet of N rows of the look-up's six fields loaded into a data set
//   (setXmlData) against a pugixml parse of the same bytes (goal at 100,000 rows: ratio at
//   most 1.5);
// - BinaryLoad/N: the same rows as a binary packet against the XML load (goal: at most 0.2);
// - Inflate/MB: DecompressStream of a packet of MB megabytes against zlib's uncompress() of the
//   same bytes into a buffer of the known size (goal at 50 MB: at most 1.2);
// - LoadMemory/MB: the peak of the heap while a plain answer of MB megabytes is taken into a
//   data set, over the answer's size (reported; goal under 3 at 100 MB);
// - EmptyRowsMemory/MB/BINARY: the same for an answer of about MB megabytes of rows of nothing
//   but NULLs (XML, or binary when BINARY is 1), whose rows cost far more than their bytes: the
//   peak over what the loaded rows hold afterwards (goal under 3 at 20 MB), and over the
//   answer's size (reported).
// Each iteration times both sides one right after the other, in turn first, and every quotient
// is taken within one iteration before the median. Objects are made before and destroyed after
// the timed part. When the full sizes ran, the goals are checked at the end; a missed goal
// gives exit status 1.
#include "BenchReport.h"
#include "data/VEKUtils.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "support/PacketSamples.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// ---- Heap accounting for the memory benchmark: every allocation of the program counted.

namespace {
std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};
// Counting only while the memory benchmark runs, so that the timed ones pay nothing for it.
std::atomic<bool> g_counting{false};

void* counted(std::size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    if (!g_counting.load(std::memory_order_relaxed))
        return block;
    const long long now = g_heapNow += static_cast<long long>(malloc_usable_size(block));
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void uncounted(void* block) noexcept
{
    if (!block)
        return;
    if (g_counting.load(std::memory_order_relaxed))
        g_heapNow -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}
} // namespace

void* operator new(std::size_t size)
{
    return counted(size);
}
void* operator new[](std::size_t size)
{
    return counted(size);
}
void operator delete(void* block) noexcept
{
    uncounted(block);
}
void operator delete[](void* block) noexcept
{
    uncounted(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    uncounted(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    uncounted(block);
}

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2),
                     samples.end());
    return samples[samples.size() / 2];
}

// Goals measured at the full sizes: name to (ratio, limit); figures without a goal.
std::map<std::string, std::pair<double, double>> g_goals;
std::map<std::string, double> g_figures;

// Runs subject and baseline one right after the other, in turn first; returns the medians and
// the median of the quotients.
template <class Subject, class Baseline>
void compare(benchmark::State& state, Subject&& subject, Baseline&& baseline,
             const char* subjectName, const char* baselineName, const std::string& goal,
             std::int64_t fullSize, double limit)
{
    std::vector<double> subjects, baselines, ratios;
    std::size_t turn = 0;
    for (auto _ : state) {
        double s = 0;
        double b = 0;
        vek::bench::inTurn(turn++, {[&] { s = subject(); }, [&] { b = baseline(); }});
        subjects.push_back(s);
        baselines.push_back(b);
        ratios.push_back(s / b);
    }
    state.counters[std::string(subjectName) + "_ms"] = median(subjects) * 1e3;
    state.counters[std::string(baselineName) + "_ms"] = median(baselines) * 1e3;
    state.counters["ratio"] = median(ratios);
    if (state.range(0) == fullSize)
        g_goals[goal] = {median(ratios), limit};
}

void XmlLoad(benchmark::State& state)
{
    const std::string xml =
        vek::writeXmlPacket(vek::test::lookupPacket(static_cast<int>(state.range(0))));
    compare(
        state,
        [&] {
            auto data = std::make_unique<vek::TClientDataSet>("Qry_Pedidos");
            const auto start = Clock::now();
            data->setXmlData(xml);
            const double time = seconds(start);
            benchmark::DoNotOptimize(data->recordCount());
            return time;
        },
        [&] {
            auto document = std::make_unique<pugi::xml_document>();
            const auto start = Clock::now();
            const auto result = document->load_buffer(xml.data(), xml.size(), pugi::parse_default,
                                                      pugi::encoding_utf8);
            const double time = seconds(start);
            if (!result)
                state.SkipWithError("pugixml cannot parse the packet");
            return time;
        },
        "load", "pugixml", "XML load / pugixml parse", 100000, 1.5);
    state.counters["bytes"] = static_cast<double>(xml.size());
}

void BinaryLoad(benchmark::State& state)
{
    const vek::DataPacket packet = vek::test::lookupPacket(static_cast<int>(state.range(0)));
    const std::string xml = vek::writeXmlPacket(packet);
    const std::string binary = vek::writeBinaryPacket(packet);
    const auto load = [](const std::string& bytes) {
        auto data = std::make_unique<vek::TClientDataSet>("Qry_Pedidos");
        const auto start = Clock::now();
        data->setXmlData(bytes);
        const double time = seconds(start);
        benchmark::DoNotOptimize(data->recordCount());
        return time;
    };
    compare(
        state, [&] { return load(binary); }, [&] { return load(xml); }, "binary", "xml",
        "binary load / XML load", 100000, 0.2);
    state.counters["bytes"] = static_cast<double>(binary.size());
}

// A packet of about megabytes MB: the look-up's rows in XML.
std::string packetOfMegabytes(std::int64_t megabytes)
{
    const std::size_t perRow = vek::writeXmlPacket(vek::test::lookupPacket(1000)).size() / 1000;
    const auto rows = static_cast<int>(static_cast<std::size_t>(megabytes << 20) / perRow);
    return vek::writeXmlPacket(vek::test::lookupPacket(rows));
}

void Inflate(benchmark::State& state)
{
    const std::string packet = packetOfMegabytes(state.range(0));
    const std::string compressed = vek::deflateZlib(packet);
    compare(
        state,
        [&] {
            auto source = std::make_unique<std::stringstream>(compressed);
            auto target = std::make_unique<std::stringstream>();
            const auto start = Clock::now();
            vek::decompressStream(*source, *target);
            const double time = seconds(start);
            benchmark::DoNotOptimize(target->tellg());
            return time;
        },
        [&] {
            std::unique_ptr<Bytef[]> buffer(new Bytef[packet.size()]);
            uLongf size = static_cast<uLongf>(packet.size());
            const auto start = Clock::now();
            const int code =
                uncompress(buffer.get(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                           static_cast<uLong>(compressed.size()));
            const double time = seconds(start);
            if (code != Z_OK || size != packet.size())
                state.SkipWithError("uncompress failed");
            return time;
        },
        "decompress", "uncompress", "DecompressStream / uncompress", 50, 1.2);
    state.counters["bytes"] = static_cast<double>(packet.size());
}

void LoadMemory(benchmark::State& state)
{
    double ratio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Blocks made before counting began are freed uncounted: the balance may drift below
        // zero, so only differences are used.
        g_counting = true;
        const long long before = g_heapNow.load();
        std::string answer = packetOfMegabytes(state.range(0));
        const auto answerSize = static_cast<double>(answer.size());
        g_heapPeak = g_heapNow.load();
        state.ResumeTiming();
        // As the plain path takes the answer: moved into the data set, which reads it.
        auto data = std::make_unique<vek::TClientDataSet>("Qry_Pedidos");
        data->setXmlData(std::move(answer));
        benchmark::DoNotOptimize(data->recordCount());
        state.PauseTiming();
        ratio = static_cast<double>(g_heapPeak.load() - before) / answerSize;
        state.counters["answer_mb"] = answerSize / (1 << 20);
        state.counters["peak_mb"] = static_cast<double>(g_heapPeak.load() - before) / (1 << 20);
        state.counters["held_mb"] = static_cast<double>(g_heapNow.load() - before) / (1 << 20);
        data.reset();
        g_counting = false;
        state.ResumeTiming();
    }
    state.counters["peak_over_answer"] = ratio;
    if (state.range(0) == 100)
        g_goals["peak heap / answer (XML)"] = {ratio, 3.0};
}

void EmptyRowsMemory(benchmark::State& state)
{
    const bool binary = state.range(1) != 0;
    // Six bytes per XML row ("<ROW/>"), three per binary row.
    const auto rows = static_cast<std::size_t>(state.range(0) << 20) / (binary ? 3 : 6);
    const vek::PacketEncoding encoding =
        binary ? vek::PacketEncoding::Binary : vek::PacketEncoding::Xml;
    double overHeld = 0;
    double overAnswer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_counting = true;
        const long long before = g_heapNow.load();
        std::string answer = vek::test::emptyRowsPacket(rows, encoding);
        const auto answerSize = static_cast<double>(answer.size());
        auto data = std::make_unique<vek::TClientDataSet>("Qry_Pedidos");
        g_heapPeak = g_heapNow.load();
        state.ResumeTiming();
        data->setXmlData(std::move(answer));
        benchmark::DoNotOptimize(data->recordCount());
        state.PauseTiming();
        // The answer's bytes go once it is loaded, as they do on the web path.
        std::string().swap(answer);
        // What the rows hold once loaded: the data set's heap.
        const auto held = static_cast<double>(g_heapNow.load() - before);
        const auto peak = static_cast<double>(g_heapPeak.load() - before);
        overHeld = peak / held;
        overAnswer = peak / answerSize;
        state.counters["answer_mb"] = answerSize / (1 << 20);
        state.counters["held_mb"] = held / (1 << 20);
        state.counters["peak_mb"] = peak / (1 << 20);
        data.reset();
        g_counting = false;
        state.ResumeTiming();
    }
    state.counters["peak_over_held"] = overHeld;
    state.counters["peak_over_answer"] = overAnswer;
    if (state.range(0) == 20) {
        const std::string kind = binary ? "binary" : "XML";
        g_goals["peak heap / rows held (" + kind + ", empty rows)"] = {overHeld, 3.0};
        g_figures["peak heap / answer (" + kind + ", empty rows)"] = overAnswer;
    }
}

BENCHMARK(XmlLoad)->Arg(1000)->Arg(100000)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryLoad)->Arg(1000)->Arg(100000)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(Inflate)->Arg(1)->Arg(50)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadMemory)->Arg(1)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyRowsMemory)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

bool checkGoals()
{
    bool met = true;
    for (const auto& [name, goal] : g_goals) {
        const bool ok = goal.first <= goal.second;
        std::printf("%s: %.3f (goal <= %.2f): %s\n", name.c_str(), goal.first, goal.second,
                    ok ? "met" : "MISSED");
        met = met && ok;
    }
    for (const auto& [name, value] : g_figures)
        vek::bench::reportFigure(name, vek::bench::fixed(value));
    if (g_goals.empty())
        std::printf("goals not checked: the full sizes did not run\n");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ran > 0 && checkGoals() ? 0 : 1;
}
