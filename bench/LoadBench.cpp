// Load on the reference web server: clients on loopback, each on a thread of its own with its
// own HTTP client, send the deliveries screen's order look-up (the SQL text with the order
// number written into it, posted to .../sql as the module posts it) for a fixed time against a
// Firebird server database of generated orders. One client and all of them take turns (a third
// of each one's time a turn, with the phases below); the baseline of the ratio is the one
// client's throughput in the same run.
//
// vek_load_bench [--clients N] [--seconds S] [--single-seconds S] [--orders N]
//   defaults: 32 clients for 30 s, one client for 10 s, 100,000 orders.
//
// Reported (BenchReport.h): throughput, median and 99th percentile latency and errors of each
// phase, the core count, and the ratio of the clients' throughput to one client's. A third
// phase runs the clients again while 500 idle connections are held open to the server (each
// connected, sending nothing; the two take turns, three of each), and reports their throughput
// over the clients' alone: goal at least 0.9, since idle connections must cost the server a socket, not a worker. A fourth
// phase runs as many libfbclient clients, each on an attachment of its own to the same server
// database, doing what the web server does for one look-up (a transaction, the text with the
// order number prepared, executed and its rows fetched, a commit), in turns with the two web
// phases (a third of the time each turn); the web clients' throughput
// is also reported over theirs. Goals, when it runs with the defaults: no error, a ratio of at
// least 4 on a machine of 8 cores or more, and the web clients at least 0.7 of the libfbclient
// clients' throughput. An answer is an error when the request fails, when it is the server's error
// page, or when it is empty. Needs the Firebird server fixture of the tests (bench/run starts it).

#include "data/PedidosSql.h"
#include "data/VEKUtils.h"
#include "platform/core/dataset/TParams.h"
#include "platform/core/http/HttpClient.h"
#include "platform/core/text/RegionalSettings.h"

#include "support/DatabaseFile.h"
#include "support/ServerAccount.h"
#include "support/TestEnvironment.h"
#include "support/WebServerProcess.h"

#include "BenchReport.h"
#include "WebLoad.h"

#include <ibase.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;
using vek::bench::drive;
using vek::bench::driveWeb;
using vek::bench::LookUp;
using vek::bench::Phase;
using vek::bench::reportPhase;
using vek::bench::Target;

struct Options
{
    int clients = 32;
    double seconds = 30;
    double singleSeconds = 10;
    long orders = 100000;

    bool full() const
    {
        return clients == 32 && seconds >= 30 && singleSeconds >= 10 && orders == 100000;
    }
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
        else if (name == "--single-seconds")
            options.singleSeconds = std::atof(value);
        else if (name == "--orders")
            options.orders = std::atol(value);
        else
            return false;
    }
    return argc % 2 == 1 && options.clients > 0 && options.seconds > 0 &&
           options.singleSeconds > 0 && options.orders > 0;
}

// One client of the Firebird client library alone, on an attachment of its own.
class DirectClient
{
public:
    explicit DirectClient(const Target& target)
    {
        std::string dpb = {isc_dpb_version1};
        const auto add = [&dpb](char tag, const std::string& value) {
            dpb.push_back(tag);
            dpb.push_back(static_cast<char>(value.size()));
            dpb += value;
        };
        add(isc_dpb_user_name, target.user);
        add(isc_dpb_password, target.password);
        add(isc_dpb_lc_ctype, "WIN1252");
        ISC_STATUS_ARRAY status;
        isc_attach_database(status, static_cast<short>(target.database.size()),
                            target.database.c_str(), &m_attachment, static_cast<short>(dpb.size()),
                            dpb.data());
        check(status);
        m_output = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(8)));
        m_output->version = SQLDA_VERSION1;
        m_output->sqln = 8;
    }
    ~DirectClient()
    {
        ISC_STATUS_ARRAY status;
        if (m_transaction)
            isc_rollback_transaction(status, &m_transaction);
        if (m_attachment)
            isc_detach_database(status, &m_attachment);
        std::free(m_output);
    }
    DirectClient(const DirectClient&) = delete;
    DirectClient& operator=(const DirectClient&) = delete;

    /// Runs sql as the web server runs a look-up; the rows it answered.
    int lookUp(const std::string& sql)
    {
        ISC_STATUS_ARRAY status;
        isc_start_transaction(status, &m_transaction, 1, &m_attachment, 0, nullptr);
        check(status);
        isc_stmt_handle statement = 0;
        isc_dsql_allocate_statement(status, &m_attachment, &statement);
        check(status);
        isc_dsql_prepare(status, &m_transaction, &statement,
                         static_cast<unsigned short>(sql.size()), sql.c_str(), SQL_DIALECT_V6,
                         m_output);
        if (status[0] == isc_arg_gds && status[1] != 0) {
            ISC_STATUS_ARRAY ignored;
            isc_dsql_free_statement(ignored, &statement, DSQL_drop);
            check(status);
        }
        for (short i = 0; i < m_output->sqld && i < m_output->sqln; ++i) {
            XSQLVAR& column = m_output->sqlvar[i];
            m_buffers[i].resize(static_cast<std::size_t>(column.sqllen) + 2);
            column.sqldata = m_buffers[i].data();
            column.sqlind = &m_nulls[i];
        }
        isc_dsql_execute(status, &m_transaction, &statement, SQL_DIALECT_V6, nullptr);
        int rows = 0;
        if (status[0] != isc_arg_gds || status[1] == 0)
            while (isc_dsql_fetch(status, &statement, SQL_DIALECT_V6, m_output) == 0)
                ++rows;
        ISC_STATUS_ARRAY ignored;
        isc_dsql_free_statement(ignored, &statement, DSQL_drop);
        check(status);
        isc_commit_transaction(status, &m_transaction);
        check(status);
        return rows;
    }

private:
    static void check(const ISC_STATUS* status)
    {
        if (status[0] == isc_arg_gds && status[1] != 0 && status[1] != isc_segstr_eof) {
            char text[512] = {};
            const ISC_STATUS* vector = status;
            fb_interpret(text, sizeof text, &vector);
            throw std::runtime_error(text);
        }
    }

    isc_db_handle m_attachment = 0;
    isc_tr_handle m_transaction = 0;
    XSQLDA* m_output = nullptr;
    std::vector<char> m_buffers[8];
    short m_nulls[8] = {};
};


// clients libfbclient clients, each attached before the clock starts (as the web server keeps
// its sessions), running the look-up as the web server does.
Phase driveDirect(const Target& target, int clients, double seconds, long orders)
{
    return drive(clients, seconds, orders, [&target](int) -> LookUp {
        auto connection = std::make_shared<DirectClient>(target);
        return [connection](const std::string& sql) -> std::string {
            return connection->lookUp(sql) == 0 ? "no row" : "";
        };
    });
}

/// Connections to 127.0.0.1:port that send nothing, held open while it lives.
class IdleConnections
{
public:
    IdleConnections(int port, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (socket < 0
                || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                if (socket >= 0)
                    ::close(socket);
                throw std::runtime_error("cannot hold " + std::to_string(count)
                                         + " idle connections: " + std::to_string(i) + " made");
            }
            m_sockets.push_back(socket);
        }
    }
    ~IdleConnections()
    {
        for (const int socket : m_sockets)
            ::close(socket);
    }
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    /// How many the server has not closed.
    int open() const
    {
        int count = 0;
        for (const int socket : m_sockets) {
            char byte = 0;
            const ssize_t got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                ++count;
        }
        return count;
    }

private:
    std::vector<int> m_sockets;
};

int run(const Options& options)
{
    const vek::test::ServerAccount account = vek::test::serverAccount();
    if (account.user.empty()) {
        std::fprintf(stderr, "vek_load_bench: needs the Firebird server fixture's account "
                             "(VEK_TEST_FB_USER, VEK_TEST_FB_PASSWORD_FILE)\n");
        return 2;
    }
    const vek::test::DatabaseFile file("load", vek::test::DatabaseFile::Demo, options.orders);
    // The idle connections of the third phase stay open for the whole run: the server's time
    // for a request's headers and for a kept connection is longer than the run, and one
    // address may hold them all.
    constexpr int kIdleConnections = 500;
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    const vek::test::WebServerProcess server(
        vek::test::ServedDatabases().database(file.serverName()),
        {"--header-timeout", "600", "--idle-timeout", "600", "--max-connections-per-address",
         "2000"});
    const Target target{server.url() + "/vek/ivekwebserver.dll/sql", file.serverName(),
                        account.user, account.password};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%ld orders, %d clients for %.0f s after one client for %.0f s, %u cores\n",
                options.orders, options.clients, options.seconds, options.singleSeconds, cores);

    driveWeb(target, 1, std::min(1.0, options.singleSeconds), options.orders); // warm-up
    // One web client, the web clients alone, beside the idle connections, and the libfbclient
    // clients take turns, a third of the time each turn, so that a change in the machine's other
    // load falls on all alike.
    Phase one;
    Phase many;
    Phase besideIdle;
    Phase direct;
    int idleAtTheEnd = kIdleConnections;
    for (std::size_t turn = 0; turn < 3; ++turn) {
        vek::bench::inTurn(turn, {[&] {
                                      one.add(driveWeb(target, 1, options.singleSeconds / 3,
                                                       options.orders));
                                  },
                                  [&] {
                                      many.add(driveWeb(target, options.clients,
                                                        options.seconds / 3, options.orders));
                                  },
                                  [&] {
                                      const IdleConnections idle(server.port(), kIdleConnections);
                                      besideIdle.add(driveWeb(target, options.clients,
                                                              options.seconds / 3, options.orders));
                                      idleAtTheEnd = std::min(idleAtTheEnd, idle.open());
                                  },
                                  [&] {
                                      direct.add(driveDirect(target, options.clients,
                                                             options.seconds / 3, options.orders));
                                  }});
    }

    if (one.errors > 0 || many.errors > 0 || besideIdle.errors > 0) {
        const std::string log = server.log();
        std::printf("the server's log ends:\n%s\n",
                    log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
    }
    const bool goals = options.full();
    bool met = true;
    reportPhase("web look-ups, 1 client", one, goals, met);
    reportPhase("web look-ups, " + std::to_string(options.clients) + " clients", many, goals, met);
 reportPhase("web look-ups, " + std::to_string(options.clients) + " clients beside "
                    + std::to_string(kIdleConnections) + " idle connections",
                besideIdle, goals, met);
    vek::bench::reportFigure("idle connections still open after that phase",
                             std::to_string(idleAtTheEnd) + " of "
                                 + std::to_string(kIdleConnections));
    reportPhase("libfbclient look-ups, " + std::to_string(options.clients) + " clients", direct,
                goals, met);
    vek::bench::reportFigure("cores of this machine", std::to_string(cores));
    const double ratio = one.throughput() > 0 ? many.throughput() / one.throughput() : 0;
    const std::string what =
        "web look-ups, " + std::to_string(options.clients) + " clients' throughput over 1 client's";
    if (goals && cores >= 8)
        met &= vek::bench::reportGoal(what, vek::bench::fixed(ratio), ">= 4", ratio >= 4.0);
    else if (goals)
        vek::bench::reportGoal(what, vek::bench::fixed(ratio),
                               ">= 4 on 8 cores or more, none on " + std::to_string(cores), true);
    else
        vek::bench::reportFigure(what, vek::bench::fixed(ratio));
    const double share = direct.throughput() > 0 ? many.throughput() / direct.throughput() : 0;
    const std::string against = "web look-ups, " + std::to_string(options.clients) +
                                " clients' throughput over as many libfbclient clients'";
    if (goals)
        met &= vek::bench::reportGoal(against, vek::bench::fixed(share), ">= 0.7", share >= 0.7);
    else
        vek::bench::reportFigure(against, vek::bench::fixed(share));
    const double besideShare = many.throughput() > 0 ? besideIdle.throughput() / many.throughput() : 0;
    const std::string idleWhat = "web look-ups, " + std::to_string(options.clients)
                                 + " clients' throughput beside " + std::to_string(kIdleConnections)
                                 + " idle connections over without them";
    if (goals)
        met &= vek::bench::reportGoal(idleWhat, vek::bench::fixed(besideShare), ">= 0.9",
                                      besideShare >= 0.9 && idleAtTheEnd == kIdleConnections);
    else
        vek::bench::reportFigure(idleWhat, vek::bench::fixed(besideShare));
    // A smaller run shows the program works: every look-up answered.
    if (!goals)
        return one.errors == 0 && many.errors == 0 && besideIdle.errors == 0 && direct.errors == 0
                   ? 0
                   : 1;
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: vek_load_bench [--clients N] [--seconds S] "
                             "[--single-seconds S] [--orders N]\n");
        return 2;
    }
    return vek::bench::runInTemporaryFolder("vek_load_bench", [&] { return run(options); });
}
