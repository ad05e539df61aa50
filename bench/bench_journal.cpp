// What keeping the delivery list on disk costs, measured beside the order look-up in the same
// run: one change of a list of RECORDS records (500 by default) written to its journal, the
// flush to disk left out, against one direct look-up of the deliveries screen (close, set the
// parameter, OpenQuery, read the six fields) on a demo database of ORDERS orders with five
// product lines each (100,000 by default, the look-up benchmark's database).
//
// Each iteration times, in turn, WRITES changes on each journal side and WRITES look-ups:
// - write: a record of the list edited and posted, which makes the journal encode the whole list
//   and replace its file (temporary file, rename), without flushing;
// - flushed: the same with the flush of the file and of its folder, as the screen writes;
// - lookup: the direct look-up of a random generated order.
// Counters (medians over the iterations, each quotient taken within one iteration): write_us,
// flushed_us, flush_us (flushed minus write: the flush's own time), lookup_us, and ratio (write
// over lookup). When the full size ran, the goal is checked at the end: ratio at most 1. A
// missed goal gives exit status 1.
//
// Arguments besides Google Benchmark's: --orders=N, --records=N, --writes=N (default 50),
// --data=DIR where the database is kept between runs (default bench-data in the build tree).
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
    JournaledList(const std::string& folder, vek::FlushToDisk flush)
        : journal([](const vek::Exception& failure) { throw std::runtime_error(failure.what()); },
                  flush)
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        list.addIntegerField("Codigo");
        list.addStringField("Cliente", 40);
        list.addStringField("Cidade", 30);
        list.addFloatField("Valor");
        list.addStringField("Tipo", 2);
        list.addIntegerField("Pedido");
        list.createDataSet();
        const char* const tipos[] = {"DN", "CH", "DP", "PR"};
        for (int i = 0; i < g_records; ++i) {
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

    // One change: a value edited in place and posted, which rewrites the journal.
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
    for (auto _ : state) {
        const double w = perCall(g_writes, [&](int) { plain.change(++step); });
        const double f = perCall(g_writes, [&](int) { flushed.change(++step); });
        const double l = perCall(g_writes, [&](int) { lookUp.run(pick(random)); });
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

bool checkGoal()
{
    if (!g_goal.ran)
        return false;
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
        else if (std::strncmp(argv[i], "--data=", 7) == 0)
            g_dataDir = argv[i] + 7;
        else
            rest.push_back(argv[i]);
    }
    if (g_orders < 1 || g_records < 1 || g_writes < 1) {
        std::fprintf(stderr, "--orders, --records and --writes take positive numbers\n");
        return 2;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    try {
        const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return ran > 0 && checkGoal() ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_journal: %s\n", failure.what());
        return 1;
    }
}
