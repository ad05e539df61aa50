// The order look-up of the deliveries screen, measured beside baselines in the same run, on a
// demo database of ORDERS generated orders with five product lines each (vek-demo-db --orders
// ORDERS --lines 5; 100,000 orders and 500,000 lines by default).
//
// Each iteration times, in turn, LOOKUPS look-ups of random generated orders on each side:
// - baseline: the look-up statement, prepared through libfbclient alone for each look-up; per
//   look-up a transaction is started, the parameter set, the statement executed, its rows
//   fetched (to the fetch that finds no more) and the transaction committed;
// - direct: the screen's steps on TInfoIBQuery in direct mode: close, set the parameter,
//   OpenQuery, read the six fields;
// - web and web_z: the same steps in web-server mode against vek-webserver on 127.0.0.1, plain
//   and compressed (the server works on its own copy of the database file).
// prepared_once times the baseline with the statement prepared once before all look-ups, as the
// query keeps its statement. Counters (medians over the iterations, each quotient taken within
// one iteration): the microseconds per look-up of each side, direct_ratio (direct over
// baseline), direct_prepared_ratio (direct over prepared_once), web_ratio and web_z_ratio (over
// direct), web_baseline_ratio (web over baseline). When the full size ran, the goals are checked
// at the end: direct_ratio at most 1.3, direct_prepared_ratio at most 1.1, web_ratio and
// web_z_ratio at most 2, web_baseline_ratio at most 1.2. A failed goal gives exit 1.
//
// Arguments besides Google Benchmark's: --orders=N (default 100000), --lookups=N (default 200),
// --data=DIR where the databases are kept between runs (default bench-data in the build tree),
// --no-web to time the direct side against its baseline only (the web goals are then not
// checked).
#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "data/PedidosSql.h"
#include "platform/core/base/Exception.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/firebird/EmbeddedEngine.h"
#include "platform/core/firebird/FirebirdError.h"
#include "support/ServedDatabases.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long g_orders = 100000;
int g_lookups = 200;
std::string g_dataDir = VEK_BENCH_DATA_DIR;
bool g_web = true;

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2),
                     samples.end());
    return samples[samples.size() / 2];
}

std::string pedidosText()
{
    std::string text;
    for (const std::string_view line : vek::kPedidosSql) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// The demo database of the run's size, made once and kept; a copy for the web server.
std::string databasePath(const std::string& suffix)
{
    return g_dataDir + "/lookup-" + std::to_string(g_orders) + suffix + ".fdb";
}

void makeDatabases()
{
    std::filesystem::create_directories(g_dataDir);
    const std::string main = databasePath("");
    if (!std::filesystem::exists(main)) {
        const std::string partial = main + ".making";
        std::filesystem::remove(partial);
        const std::string command = std::string(VEK_DEMO_DB_PROGRAM) + " '" + partial +
                                    "' --orders " + std::to_string(g_orders) +
                                    " --lines 5 >/dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("vek-demo-db failed: " + command);
        std::filesystem::rename(partial, main);
    }
    const std::string copy = databasePath("-web");
    std::filesystem::copy_file(main, copy, std::filesystem::copy_options::overwrite_existing);
}

// The web database's SYSDBA password in the server's users file.
constexpr const char* kWebPassword = "Senha-da-Bancada 7";

// vek-webserver on a loopback port the system picks, serving the web copy of the database,
// stopped when this goes.
class WebServer
{
public:
    explicit WebServer(const std::vector<std::string>& extra = {})
    {
        m_folder = vek::test::makePrivateFolder(g_dataDir, "webserver");
        const std::vector<std::string> served = vek::test::ServedDatabases()
                                                    .database(databasePath("-web"))
                                                    .user("SYSDBA", kWebPassword)
                                                    .arguments(m_folder);
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> arguments = {VEK_WEBSERVER_PROGRAM, "--port", "0", "--bind",
                                              "127.0.0.1"};
        arguments.insert(arguments.end(), served.begin(), served.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        if (spawned != 0) {
            ::close(pipeEnds[0]);
            throw std::runtime_error("cannot start vek-webserver");
        }
        std::string line;
        pollfd wait{pipeEnds[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
            char buffer[128];
            const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipeEnds[0]);
        const auto colon = line.rfind(':');
        if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
            stop();
            throw std::runtime_error("vek-webserver did not start: " + line);
        }
        m_url = "http://127.0.0.1:" + std::to_string(std::atoi(line.c_str() + colon + 1));
    }
    ~WebServer() { stop(); }
    const std::string& url() const { return m_url; }

private:
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string m_folder;
    pid_t m_pid = -1;
    std::string m_url;
};

// The look-up statement through libfbclient alone, each look-up in a transaction of its own,
// as the screen's look-up runs. With eachTime the statement is prepared for every look-up and
// freed after it, as the query does; otherwise once, before the first.
class Baseline
{
public:
    Baseline(const std::string& path, bool eachTime) : m_sql(pedidosText()), m_eachTime(eachTime)
    {
        // The same engine set-up as the module's own attachments, so that both run alike.
        vek::prepareEmbeddedEngine();
        ISC_STATUS_ARRAY status;
        // clang-format off
        const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A',
                            isc_dpb_lc_ctype, 7, 'W', 'I', 'N', '1', '2', '5', '2'};
        // clang-format on
        isc_attach_database(status, static_cast<short>(path.size()), path.c_str(), &m_attachment,
                            static_cast<short>(sizeof dpb), dpb);
        vek::checkIBStatus(status);
        m_sql.replace(m_sql.find(":xpedido"), 8, "?");
        m_output = allocate(6);
        m_input = allocate(1);
        if (!m_eachTime) {
            begin();
            prepare();
            commit();
        }
    }
    ~Baseline()
    {
        ISC_STATUS_ARRAY status;
        if (m_statement)
            isc_dsql_free_statement(status, &m_statement, DSQL_drop);
        if (m_transaction)
            isc_rollback_transaction(status, &m_transaction);
        isc_detach_database(status, &m_attachment);
        std::free(m_input);
        std::free(m_output);
    }

    void prepare()
    {
        ISC_STATUS_ARRAY status;
        isc_dsql_allocate_statement(status, &m_attachment, &m_statement);
        vek::checkIBStatus(status);
        isc_dsql_prepare(status, &m_transaction, &m_statement, 0, m_sql.c_str(), SQL_DIALECT_V6,
                         m_output);
        vek::checkIBStatus(status);
        isc_dsql_describe_bind(status, &m_statement, SQL_DIALECT_V6, m_input);
        vek::checkIBStatus(status);
        m_input->sqlvar[0].sqltype = SQL_LONG;
        m_input->sqlvar[0].sqllen = 4;
        m_input->sqlvar[0].sqldata = reinterpret_cast<char*>(&m_order);
        for (short i = 0; i < m_output->sqld; ++i) {
            XSQLVAR& column = m_output->sqlvar[i];
            m_buffers[i].resize(static_cast<std::size_t>(column.sqllen) + 2);
            column.sqldata = m_buffers[i].data();
            column.sqlind = &m_nulls[i];
        }
    }

    double lookUp(int order)
    {
        ISC_STATUS_ARRAY status;
        begin();
        if (m_eachTime)
            prepare();
        m_order = order;
        isc_dsql_execute(status, &m_transaction, &m_statement, SQL_DIALECT_V6, m_input);
        vek::checkIBStatus(status);
        double total = 0;
        if (isc_dsql_fetch(status, &m_statement, SQL_DIALECT_V6, m_output) == 0) {
            std::int32_t pedido = 0;
            double value = 0;
            std::memcpy(&pedido, m_output->sqlvar[0].sqldata, 4);
            std::memcpy(&value, m_output->sqlvar[5].sqldata, 8);
            total = pedido + value;
            // Every row the statement answers is read, as the query reads them: the fetch that
            // finds no more belongs to the look-up.
            while (isc_dsql_fetch(status, &m_statement, SQL_DIALECT_V6, m_output) == 0) {
            }
        }
        isc_dsql_free_statement(status, &m_statement, m_eachTime ? DSQL_drop : DSQL_close);
        commit();
        return total;
    }

private:
    static XSQLDA* allocate(short count)
    {
        auto* sqlda = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(count)));
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = count;
        return sqlda;
    }
    void begin()
    {
        ISC_STATUS_ARRAY status;
        isc_start_transaction(status, &m_transaction, 1, &m_attachment, 0, nullptr);
        vek::checkIBStatus(status);
    }
    void commit()
    {
        ISC_STATUS_ARRAY status;
        isc_commit_transaction(status, &m_transaction);
        vek::checkIBStatus(status);
    }

    std::string m_sql;
    bool m_eachTime;
    isc_db_handle m_attachment = 0;
    isc_tr_handle m_transaction = 0;
    isc_stmt_handle m_statement = 0;
    XSQLDA* m_input = nullptr;
    XSQLDA* m_output = nullptr;
    std::int32_t m_order = 0;
    std::vector<char> m_buffers[6];
    short m_nulls[6] = {};
};

// The screen's components, in one mode.
struct Screen
{
    explicit Screen(const std::string& path, const std::string& url = {}, bool compressed = false)
    {
        database.setUseRegProps(false);
        database.setDatabaseName(path);
        database.setParams({"user_name=SYSDBA", std::string("password=") + kWebPassword});
        database.setDefaultTransaction(&transaction);
        vek::TInfoMultiTierProps& props = *database.infoMultiTierProps();
        props.setActive(!url.empty());
        props.setURL(url);
        props.setCompressed(compressed);
        transaction.setDefaultDatabase(&database);
        query.setDatabase(&database);
        query.setTransaction(&transaction);
        query.setSQL(std::vector<std::string>(vek::kPedidosSql.begin(), vek::kPedidosSql.end()));
        database.setConnected(true);
    }

    double lookUp(int order)
    {
        transaction.setActive(false);
        transaction.setActive(true);
        query.close();
        query.params().paramByName("xpedido").setAsInteger(order);
        query.openQuery();
        double sum = 0;
        if (query.recordCount() > 0) {
            sum = query.fieldByName("PEDIDO").asInteger() + query.fieldByName("TOTAL").asFloat();
            benchmark::DoNotOptimize(query.fieldByName("DATA").asDateTime());
            benchmark::DoNotOptimize(query.fieldByName("COD_CLIENTE").asInteger());
            benchmark::DoNotOptimize(query.fieldByName("NOME_RAZAO").asString());
            benchmark::DoNotOptimize(query.fieldByName("CIDADE").asString());
        }
        return sum;
    }

    vek::TInfoIBDatabase database{nullptr};
    vek::TInfoIBTransaction transaction{nullptr};
    vek::TInfoIBQuery query{"Qry_Pedidos"};
};

template <class Side> double perLookUp(Side& side, const std::vector<int>& orders)
{
    const Clock::time_point start = Clock::now();
    double sum = 0;
    for (const int order : orders)
        sum += side.lookUp(order);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(Clock::now() - start).count() /
           static_cast<double>(orders.size());
}

struct Goals
{
    bool ran = false;
    double direct = 0;
    double directPrepared = 0;
    double web = 0;
    double webCompressed = 0;
    double webOverBaseline = 0;
};
Goals g_goals;

void LookUpAgainstBaseline(benchmark::State& state)
{
    makeDatabases();
    std::unique_ptr<WebServer> server;
    if (g_web)
        server = std::make_unique<WebServer>();
    const std::string url = server ? server->url() : std::string();
    Baseline baseline(databasePath(""), true);
    Baseline preparedOnce(databasePath(""), false);
    Screen direct(databasePath(""));
    std::unique_ptr<Screen> web, webCompressed;
    if (g_web) {
        web = std::make_unique<Screen>(databasePath("-web"), url, false);
        webCompressed = std::make_unique<Screen>(databasePath("-web"), url, true);
    }
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> pick(100001, 100000 + static_cast<int>(g_orders));

    // One warm-up pass fills the caches of both engines.
    std::vector<int> orders(static_cast<std::size_t>(g_lookups));
    for (int& order : orders)
        order = pick(random);
    perLookUp(baseline, orders);
    perLookUp(preparedOnce, orders);
    perLookUp(direct, orders);
    if (web)
        perLookUp(*web, orders);

    std::vector<double> baselines, onces, directs, webs, webZs, directRatios, preparedRatios,
        webRatios, webZRatios, webBaselineRatios;
    std::size_t turn = 0;
    for (auto _ : state) {
        for (int& order : orders)
            order = pick(random);
        // The sides take turns at going first.
        double b = 0, o = 0, d = 0, w = 0, z = 0;
        vek::bench::inTurn(turn++,
                           {
                               [&] { b = perLookUp(baseline, orders); },
                               [&] { o = perLookUp(preparedOnce, orders); },
                               [&] { d = perLookUp(direct, orders); },
                               [&] { w = web ? perLookUp(*web, orders) : 0.0; },
                               [&] { z = webCompressed ? perLookUp(*webCompressed, orders) : 0.0; },
                           });
        onces.push_back(o);
        baselines.push_back(b);
        directs.push_back(d);
        webs.push_back(w);
        webZs.push_back(z);
        directRatios.push_back(d / b);
        preparedRatios.push_back(d / o);
        webRatios.push_back(w / d);
        webZRatios.push_back(z / d);
        webBaselineRatios.push_back(w / b);
    }
    g_goals = {true,
               median(directRatios),
               median(preparedRatios),
               median(webRatios),
               median(webZRatios),
               median(webBaselineRatios)};
    state.counters["baseline_us"] = median(baselines) * 1e6;
    state.counters["prepared_once_us"] = median(onces) * 1e6;
    state.counters["direct_us"] = median(directs) * 1e6;
    state.counters["web_us"] = median(webs) * 1e6;
    state.counters["web_z_us"] = median(webZs) * 1e6;
    state.counters["direct_ratio"] = g_goals.direct;
    state.counters["direct_prepared_ratio"] = g_goals.directPrepared;
    state.counters["web_ratio"] = g_goals.web;
    state.counters["web_z_ratio"] = g_goals.webCompressed;
    state.counters["web_baseline_ratio"] = g_goals.webOverBaseline;
}

BENCHMARK(LookUpAgainstBaseline)->Iterations(7)->Unit(benchmark::kMillisecond);

bool checkGoals()
{
    if (!g_goals.ran)
        return false;
    if (g_orders < 100000) {
        std::printf("goals not checked: %ld orders (they hold for 100000)\n", g_orders);
        return true;
    }
    const bool direct = g_goals.direct <= 1.3;
    const bool prepared = g_goals.directPrepared <= 1.1;
    const bool web = !g_web || g_goals.web <= 2.0;
    const bool webZ = !g_web || g_goals.webCompressed <= 2.0;
    const bool webBaseline = !g_web || g_goals.webOverBaseline <= 1.2;
    std::printf("direct look-up: %.2f times the libfbclient baseline (goal <= 1.3): %s\n",
                g_goals.direct, direct ? "met" : "MISSED");
    std::printf("direct look-up: %.2f times libfbclient with the statement prepared once"
                " (goal <= 1.1): %s\n",
                g_goals.directPrepared, prepared ? "met" : "MISSED");
    if (g_web) {
        std::printf("web look-up: %.2f times the direct one (goal <= 2): %s\n", g_goals.web,
                    web ? "met" : "MISSED");
        std::printf("compressed web look-up: %.2f times the direct one (goal <= 2): %s\n",
                    g_goals.webCompressed, webZ ? "met" : "MISSED");
        std::printf("web look-up: %.2f times libfbclient preparing each time (goal <= 1.2): %s\n",
                    g_goals.webOverBaseline, webBaseline ? "met" : "MISSED");
    }
    return direct && prepared && web && webZ && webBaseline;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--orders=", 9) == 0)
            g_orders = std::atol(argv[i] + 9);
        else if (std::strncmp(argv[i], "--lookups=", 10) == 0)
            g_lookups = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--data=", 7) == 0)
            g_dataDir = argv[i] + 7;
        else if (std::strcmp(argv[i], "--no-web") == 0)
            g_web = false;
        else
            rest.push_back(argv[i]);
    }
    if (g_orders < 1 || g_lookups < 1) {
        std::fprintf(stderr, "--orders and --lookups take positive numbers\n");
        return 2;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    try {
        const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return ran > 0 && checkGoals() ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_query_lookup: %s\n", failure.what());
        return 1;
    }
}
