// What keeping the delivery list on disk costs, measured beside the order look-up in the same
// run: one change of a list of RECORDS records (500 by default) written to its journal, the
// flush to disk left out, against one direct look-up of the deliveries screen (close, set the
// parameter, OpenQuery, read the six fields) on a demo database of ORDERS orders with five
// product lines each (100,000 by default, the look-up benchmark's database).
//
// Each iteration times WRITES changes on each journal side and WRITES look-ups, the sides taking
// turns (each iteration starts with the next side), so that the machine's other load falls on
// all alike:
// - write: a record of the list edited and posted, which makes the journal append the change,
//   without flushing;
// - flushed: the same with the flush, as the screen writes;
// - lookup: the direct look-up of a random generated order.
// Counters (medians over the iterations, each quotient taken within one iteration): write_us,
// flushed_us, flush_us (flushed minus write: the flush's own time), lookup_us, and ratio (write
// over lookup).
//
// A second benchmark, JournalChangeAtLength, times one change of a list of LONG records (100,000
// by default) against one of a list of SHORT records (100), both flushed as the screen writes
// and both without the flush, the two lists taking turns in the same way: ratio (flushed) and
// plain_ratio (without the flush) of the long list's change over the short one's. A change
// costs the same at any length: the goal is a ratio of at most 3 for both.
//
// When the full size ran, the goals are checked at the end: ratio at most 1, and the two
// length ratios at most 3. A missed goal gives exit status 1.
//
// Arguments besides Google Benchmark's: --orders=N, --records=N, --writes=N (default 50),
// --long=N, --short=N, --data=DIR where the database is kept between runs (default bench-data in
// the build tree).
#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "data/PedidosSql.h"
#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "screens/DeliveryJournal.h"

#include "BenchReport.h"
#include "screens/DeliveryList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long g_orders = 100000;
int g_records = 500;
int g_writes = 50;
int g_long = 100000;
int g_short = 100;
std::string g_dataDir = VEK_BENCH_DATA_DIR;

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2),
                     samples.end());
    return samples[samples.size() / 2];
}

// The demo database of the run's size, made once and kept (the same file the look-up
// benchmark makes and uses).
std::string makeDatabase()
{
    std::filesystem::create_directories(g_dataDir);
    const std::string path = g_dataDir + "/lookup-" + std::to_string(g_orders) + ".fdb";
    if (!std::filesystem::exists(path)) {
        const std::string partial = path + ".making";
        std::filesystem::remove(partial);
        const std::string command = std::string(VEK_DEMO_DB_PROGRAM) + " '" + partial +
                                    "' --orders " + std::to_string(g_orders) +
                                    " --lines 5 >/dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("vek-demo-db failed: " + command);
        std::filesystem::rename(partial, path);
    }
    return path;
}

// The screen's look-up components in direct mode.
struct LookUp
{
    explicit LookUp(const std::string& path)
    {
        database.setUseRegProps(false);
        database.setDatabaseName(path);
        database.setParams({"user_name=SYSDBA", "password="});
        database.setDefaultTransaction(&transaction);
        transaction.setDefaultDatabase(&database);
        query.setDatabase(&database);
        query.setTransaction(&transaction);
        query.setSQL(std::vector<std::string>(vek::kPedidosSql.begin(), vek::kPedidosSql.end()));
        database.setConnected(true);
    }

    void run(int order)
    {
        transaction.setActive(false);
        transaction.setActive(true);
        query.close();
        query.params().paramByName("xpedido").setAsInteger(order);
        query.openQuery();
        if (query.recordCount() == 0)
            throw std::runtime_error("order " + std::to_string(order) + " not found");
        benchmark::DoNotOptimize(query.fieldByName("PEDIDO").asInteger());
        benchmark::DoNotOptimize(query.fieldByName("DATA").asDateTime());
        benchmark::DoNotOptimize(query.fieldByName("COD_CLIENTE").asInteger());
        benchmark::DoNotOptimize(query.fieldByName("NOME_RAZAO").asString());
        benchmark::DoNotOptimize(query.fieldByName("CIDADE").asString());
        benchmark::DoNotOptimize(query.fieldByName("TOTAL").asFloat());
    }

    vek::TInfoIBDatabase database{nullptr};
    vek::TInfoIBTransaction transaction{nullptr};
    vek::TInfoIBQuery query{"Qry_Pedidos"};
};

// A delivery list of the screen's fields with its journal in a folder of its own.
struct JournaledList
{
    JournaledList(const std::string& folder, vek::FlushToDisk flush, int records = g_records)
        : journal([](const vek::Exception& failure) { throw std::runtime_error(failure.what()); },
                  flush)
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        vek::addDeliveryListFields(list);
        list.createDataSet();
        const char* const tipos[] = {"DN", "CH", "DP", "PR"};
        for (int i = 0; i < records; ++i) {
            list.append();
            list.field(0).setAsInteger(5000 + i);
            list.field(1).setAsString("Distribuidora de Alimentos Gon\xE7"
                                      "alves " +
                                      std::to_string(i));
            list.field(2).setAsString("S\xE3o Jos\xE9 dos Campos");
            list.field(3).setAsFloat(1500.5 + i);
            list.field(4).setAsString(tipos[i % 4]);
            list.field(5).setAsInteger(100001 + i);
            list.post();
        }
        journal.open({folder}, list);
        journal.attach(list);
        if (!journal.hasFile())
            throw std::runtime_error("no journal in " + folder);
    }

    // One change: a value edited in place and posted, which the journal appends.
    void change(int step)
    {
        list.edit();
        list.field(3).setAsFloat(static_cast<double>(step));
        list.post();
    }

    vek::TClientDataSet list{"CS_Dados"};
    vek::DeliveryJournal journal;
};

template <class Body> double perCall(int count, Body&& body)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
        body(i);
    return std::chrono::duration<double>(Clock::now() - start).count() / count;
}

struct Goal
{
    bool ran = false;
    double ratio = 0;
};
Goal g_goal;

void JournalWriteAgainstLookUp(benchmark::State& state)
{
    LookUp lookUp(makeDatabase());
    JournaledList plain(g_dataDir + "/journal-plain", vek::FlushToDisk::No);
    JournaledList flushed(g_dataDir + "/journal-flushed", vek::FlushToDisk::Yes);
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> pick(100001, 100000 + static_cast<int>(g_orders));
    int step = 0;

    // One warm-up pass of each side.
    perCall(g_writes, [&](int) { lookUp.run(pick(random)); });
    perCall(g_writes, [&](int) { plain.change(++step); });

    std::vector<double> writes, flushes, ownFlushes, lookUps, ratios;
    std::size_t turn = 0;
    for (auto _ : state) {
        double times[3] = {};
        vek::bench::inTurn(
            turn++,
            {[&] { times[0] = perCall(g_writes, [&](int) { plain.change(++step); }); },
             [&] { times[1] = perCall(g_writes, [&](int) { flushed.change(++step); }); },
             [&] { times[2] = perCall(g_writes, [&](int) { lookUp.run(pick(random)); }); }});
        const double w = times[0];
        const double f = times[1];
        const double l = times[2];
        writes.push_back(w);
        flushes.push_back(f);
        ownFlushes.push_back(f - w);
        lookUps.push_back(l);
        ratios.push_back(w / l);
    }
    g_goal = {true, median(ratios)};
    state.counters["write_us"] = median(writes) * 1e6;
    state.counters["flushed_us"] = median(flushes) * 1e6;
    state.counters["flush_us"] = median(ownFlushes) * 1e6;
    state.counters["lookup_us"] = median(lookUps) * 1e6;
    state.counters["ratio"] = g_goal.ratio;
    state.counters["journal_bytes"] =
        static_cast<double>(vek::DeliveryJournal::encode(plain.list).size());
}

BENCHMARK(JournalWriteAgainstLookUp)->Iterations(7)->Unit(benchmark::kMillisecond);

struct LengthGoal
{
    bool ran = false;
    double flushed = 0;
    double plain = 0;
};
LengthGoal g_lengthGoal;

// One change of a long list against one of a short list, flushed and not, in turns.
void JournalChangeAtLength(benchmark::State& state)
{
    JournaledList shortFlushed(g_dataDir + "/journal-short-flushed", vek::FlushToDisk::Yes,
                               g_short);
    JournaledList longFlushed(g_dataDir + "/journal-long-flushed", vek::FlushToDisk::Yes, g_long);
    JournaledList shortPlain(g_dataDir + "/journal-short-plain", vek::FlushToDisk::No, g_short);
    JournaledList longPlain(g_dataDir + "/journal-long-plain", vek::FlushToDisk::No, g_long);
    JournaledList* const sides[4] = {&shortFlushed, &longFlushed, &shortPlain, &longPlain};
    int step = 0;
    for (JournaledList* side : sides) // warm-up
        perCall(g_writes, [&](int) { side->change(++step); });

    std::vector<double> times[4], flushedRatios, plainRatios;
    std::size_t turn = 0;
    for (auto _ : state) {
        double took[4] = {};
        std::vector<std::function<void()>> changes;
        for (int side = 0; side < 4; ++side)
            changes.push_back([&, side] {
                took[side] = perCall(g_writes, [&](int) { sides[side]->change(++step); });
            });
        vek::bench::inTurn(turn++, changes);
        for (int side = 0; side < 4; ++side)
            times[side].push_back(took[side]);
        flushedRatios.push_back(took[1] / took[0]);
        plainRatios.push_back(took[3] / took[2]);
    }
    g_lengthGoal = {true, median(flushedRatios), median(plainRatios)};
    state.counters["short_flushed_us"] = median(times[0]) * 1e6;
    state.counters["long_flushed_us"] = median(times[1]) * 1e6;
    state.counters["short_us"] = median(times[2]) * 1e6;
    state.counters["long_us"] = median(times[3]) * 1e6;
    state.counters["ratio"] = g_lengthGoal.flushed;
    state.counters["plain_ratio"] = g_lengthGoal.plain;
}

BENCHMARK(JournalChangeAtLength)->Iterations(15)->Unit(benchmark::kMillisecond);

bool checkLengthGoal()
{
    if (!g_lengthGoal.ran)
        return true; // filtered out
    const bool full = g_long == 100000 && g_short == 100;
    bool met = true;
    const std::pair<const char*, double> ratios[] = {{"flushed", g_lengthGoal.flushed},
                                                     {"not flushed", g_lengthGoal.plain}};
    for (const auto& [how, ratio] : ratios) {
        const std::string what = "one journal change at " + std::to_string(g_long) +
                                 " records over one at " + std::to_string(g_short) + ", " + how;
        if (full)
            met &= vek::bench::reportGoal(what, vek::bench::fixed(ratio), "<= 3", ratio <= 3);
        else
            vek::bench::reportFigure(what, vek::bench::fixed(ratio));
    }
    return met;
}

bool checkGoal()
{
    if (!g_goal.ran)
        return true; // filtered out
    if (g_orders < 100000 || g_records != 500) {
        std::printf("goal not checked: %ld orders, %d records (it holds for 100000 and 500)\n",
                    g_orders, g_records);
        return true;
    }
    const bool met = g_goal.ratio <= 1.0;
    std::printf("journal write of %d records: %.2f times one direct look-up (goal <= 1): %s\n",
                g_records, g_goal.ratio, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--orders=", 9) == 0)
            g_orders = std::atol(argv[i] + 9);
        else if (std::strncmp(argv[i], "--records=", 10) == 0)
            g_records = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--writes=", 9) == 0)
            g_writes = std::atoi(argv[i] + 9);
        else if (std::strncmp(argv[i], "--long=", 7) == 0)
            g_long = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--short=", 8) == 0)
            g_short = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--data=", 7) == 0)
            g_dataDir = argv[i] + 7;
        else
            rest.push_back(argv[i]);
    }
    if (g_orders < 1 || g_records < 1 || g_writes < 1 || g_long < 1 || g_short < 1) {
        std::fprintf(stderr,
                     "--orders, --records, --writes, --long and --short take positive numbers\n");
        return 2;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    try {
        const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        const bool met = checkGoal();
        const bool lengthMet = checkLengthGoal();
        return ran > 0 && met && lengthMet ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_journal: %s\n", failure.what());
        return 1;
    }
}
