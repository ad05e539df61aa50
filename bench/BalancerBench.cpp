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

#include "install/BalancerProcesses.h"
#include "support/DatabaseFile.h"
#include "support/ServerAccount.h"
#include "support/TestEnvironment.h"

#include "BenchReport.h"
#include "WebLoad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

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

using vek::bench::driveWeb;
using vek::bench::Phase;
using vek::bench::reportPhase;
using vek::bench::Target;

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
    const vek::test::DatabaseFile file("balanced-load", vek::test::DatabaseFile::Demo,
                                       options.orders);
    const std::string folder = vek::test::tempDir();
    // Both servers serve the same database of the Firebird server, by one name.
    const std::vector<std::string> serving{"--database", "orders=" + file.serverName()};
    vek::test::WebServer web1(0, serving, folder + "/web1.log");
    vek::test::WebServer web2(0, serving, folder + "/web2.log");
    const vek::test::Balancer balancer(web1.port(), web2.port(), folder + "/haproxy.log");
    const auto target = [&](int port) {
        return Target{"http://" + vek::test::loopback(port) + "/vek/ivekwebserver.dll/sql",
                      "orders", account.user, account.password};
    };
    std::printf("%ld orders, %d clients for %.0f s each way, %u cores\n", options.orders,
                options.clients, options.seconds,
                std::max(1u, std::thread::hardware_concurrency()));

    driveWeb(target(web1.port()), options.clients, std::min(1.0, options.seconds),
             options.orders); // warm-up
    // The two ways take turns, a third of the time each turn, each going first in turn, so that a
    // change in the machine's other load falls on both alike.
    Phase direct;
    Phase balanced;
    for (std::size_t turn = 0; turn < 3; ++turn)
        vek::bench::inTurn(turn,
                           {[&] {
                                direct.add(driveWeb(target(web1.port()), options.clients,
                                                    options.seconds / 3, options.orders));
                            },
                            [&] {
                                balanced.add(driveWeb(target(balancer.port()), options.clients,
                                                      options.seconds / 3, options.orders));
                            }});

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
        std::fprintf(stderr,
                     "usage: vek_balancer_bench [--clients N] [--seconds S] [--orders N]\n");
        return 2;
    }
    return vek::bench::runInTemporaryFolder("vek_balancer_bench", [&] { return run(options); });
}
