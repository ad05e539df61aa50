// The web tier behind HAProxy as docs/haproxy/vek.cfg sets it up: two vek-webserver processes
// on one database of the loopback Firebird server, restarted in turn while clients look orders
// up through the balancer with the module's HTTP client.
#include "install/BalancerProcesses.h"
#include "platform/core/http/HttpClient.h"
#include "support/DatabaseFile.h"
#include "support/ServerAccount.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vek::test::Balancer;
using vek::test::WebServer;

// The statements a server's log shows it ran: the requests of the statement route it answered
// 200 (a 503 is one it did not run).
int statementsLogged(const std::string& log)
{
    int count = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("POST ", 0) == 0 && line.find("/sql 200") != std::string::npos)
            ++count;
    return count;
}

struct Tally
{
    std::mutex mutex;
    std::vector<std::string> failures;
    int answered = 0;
};

TEST(BalancedWebServers, RestartEachInTurnWhileSixteenClientsLookUp)
{
    ASSERT_TRUE(vek::test::haveHaproxy())
        << "haproxy is not installed, though scripts/install-deps.sh installs it";
    const vek::test::ServerAccount account = vek::test::serverAccount();
    const vek::test::DatabaseFile database("balanced");
    const std::string folder = vek::test::tempDir();
    // Both servers serve the same database of the Firebird server, by one name.
    const std::string db = "orders";
    const std::vector<std::string> serving{"--database", db + "=" + database.serverName()};

    std::vector<std::unique_ptr<WebServer>> servers;
    servers.push_back(std::make_unique<WebServer>(0, serving, folder + "/web1-0.log"));
    servers.push_back(std::make_unique<WebServer>(0, serving, folder + "/web2-0.log"));
    const Balancer balancer(servers[0]->port(), servers[1]->port(), folder + "/haproxy.log");

    // Each client looks up its own literal, which the answer must carry: an answer that went
    // to the wrong request, or a request answered twice on one connection, shows.
    const std::string url =
        "http://" + vek::test::loopback(balancer.port()) + "/vek/ivekwebserver.dll/sql";
    constexpr int kClients = 16;
    std::atomic<bool> stop{false};
    std::atomic<int> warm{0};
    Tally tally;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            vek::HttpClient client;
            client.setConnectTimeout(5s);
            client.setTimeout(30s);
            int sent = 0;
            while (!stop) {
                const std::string marker = "C" + std::to_string(c) + "N" + std::to_string(sent++);
                try {
                    const std::string answer = client.post(
                        url, {"z=false", "db=" + db, "u=" + account.user, "p=" + account.password,
                              "q=select '" + marker + "' from rdb$database"});
                    const std::lock_guard lock(tally.mutex);
                    if (answer.find("=\"" + marker + "\"") == std::string::npos)
                        tally.failures.push_back(marker + ": " + answer.substr(0, 300));
                    else
                        ++tally.answered;
                } catch (const std::exception& failure) {
                    const std::lock_guard lock(tally.mutex);
                    tally.failures.push_back(marker + ": " + failure.what());
                }
                if (sent == 3)
                    ++warm;
            }
        });
    }
    const auto stopClients = [&] {
        stop = true;
        for (auto& thread : clients)
            thread.join();
        clients.clear();
    };

    std::vector<std::string> logs;
    bool restarted = true;
    const auto warmEnd = Clock::now() + 10s;
    while (warm < kClients && Clock::now() < warmEnd)
        std::this_thread::sleep_for(10ms);
    for (int i = 0; i < 2 && restarted; ++i) {
        const std::string name = "web" + std::to_string(i + 1);
        std::this_thread::sleep_for(300ms);
        const int port = servers[i]->port();
        // A graceful stop: the requests in flight are answered, then it exits 0.
        EXPECT_EQ(servers[i]->process().terminate(20s), 0) << name << " did not stop cleanly";
        logs.push_back(servers[i]->process().log());
        servers[i].reset();
        try {
            servers[i] = std::make_unique<WebServer>(port, serving, folder + "/" + name + "-1.log");
        } catch (const std::exception& failure) {
            ADD_FAILURE() << name << " did not start again on its port: " << failure.what();
            restarted = false;
            break;
        }
        restarted = balancer.waitForState(name, "UP", 10s);
        EXPECT_TRUE(restarted) << name << " is not back in the balancer";
    }
    std::this_thread::sleep_for(300ms);
    stopClients();
    for (auto& server : servers)
        if (server) {
            EXPECT_EQ(server->process().terminate(20s), 0);
            logs.push_back(server->process().log());
        }

    std::printf("%d look-ups answered, %zu failed, through two restarts\n", tally.answered,
                tally.failures.size());
    std::string firstFailures;
    for (std::size_t i = 0; i < tally.failures.size() && i < 5; ++i)
        firstFailures += "\n  " + tally.failures[i];
    EXPECT_TRUE(tally.failures.empty()) << tally.failures.size() << " look-ups failed of "
                                        << tally.answered + static_cast<int>(tally.failures.size())
                                        << ":" << firstFailures << "\nbalancer:\n"
                                        << balancer.log();
    EXPECT_GT(tally.answered, kClients * 3);
    // Each server ran statements before its restart and after it: the balancer used both and
    // took each back.
    int ran = 0;
    for (const std::string& log : logs) {
        EXPECT_GT(statementsLogged(log), 0) << "a server answered no statement:\n"
                                            << log.substr(0, 2000);
        ran += statementsLogged(log);
    }
    // Every statement a server ran reached its client, once: none ran twice through a retry
    // of a request that had reached a server.
    std::printf("%d statements run by the servers, %d answers got by the clients\n", ran,
                tally.answered);
    EXPECT_EQ(ran, tally.answered) << "balancer:\n" << balancer.log();
}

} // namespace
