// The web tier behind HAProxy as docs/haproxy/vek.cfg sets it up: two vek-webserver processes
// on one database of the loopback Firebird server, restarted in turn while clients look orders
// up through the balancer with the module's HTTP client.
#include "install/ProgramRun.h"
#include "platform/core/http/HttpClient.h"
#include "support/DatabaseFile.h"
#include "support/ServerAccount.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A child process: its standard output read through a pipe, its standard error to a file.
class Child
{
public:
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, const std::string& logPath)
        : m_logPath(logPath)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, 2);
            for (const std::string& variable : environment)
                ::putenv(const_cast<char*>(variable.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// The next line of standard output, or an empty string after limit or at its end.
    std::string readLine(std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        std::string line;
        while (Clock::now() < end) {
            pollfd entry{m_out, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (::poll(&entry, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0)
                continue;
            char c;
            if (::read(m_out, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line.push_back(c);
        }
        return {};
    }

    /// Sends SIGTERM and waits up to limit; the exit status, or -1 when it did not exit by
    /// itself in time (it is killed then).
    int terminate(std::chrono::milliseconds limit)
    {
        ::kill(m_pid, SIGTERM);
        const auto end = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < end) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    std::string log() const
    {
        std::ifstream in(m_logPath);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_logPath;
};

// A loopback port free at the moment (for HAProxy, which cannot pick one and tell).
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string loopback(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// One vek-webserver on the database; port 0 lets it pick, and port() tells which.
class WebServer
{
public:
    WebServer(int port, const std::vector<std::string>& serving, const std::string& logPath)
    {
        std::vector<std::string> arguments{"--port", std::to_string(port), "--bind", "127.0.0.1"};
        arguments.insert(arguments.end(), serving.begin(), serving.end());
        m_child = std::make_unique<Child>(VEK_WEBSERVER_PROGRAM, arguments,
                                          std::vector<std::string>{}, logPath);
        const std::string line = m_child->readLine(20s);
        const auto colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos)
            throw std::runtime_error("vek-webserver did not start: " + m_child->log());
        m_port = std::stoi(line.substr(colon + 1));
    }

    int port() const { return m_port; }
    Child& process() { return *m_child; }

private:
    std::unique_ptr<Child> m_child;
    int m_port = 0;
};

// The requests a server's log shows it answered on the statement route.
int statementsLogged(const std::string& log)
{
    int count = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("POST ", 0) == 0 && line.find("/sql ") != std::string::npos)
            ++count;
    return count;
}

// The body of GET path from a loopback port, or an empty string; bounded by a time limit.
std::string httpGet(int port, const std::string& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: vek\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL)
            == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t got;
            while (answer.size() < 1'000'000 && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    const auto body = answer.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

// The state HAProxy's stats page gives a server of the backend ("UP", "DOWN", ...).
std::string balancerState(int statsPort, const std::string& server)
{
    std::istringstream in(httpGet(statsPort, "/stats;csv"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("vek_webservers," + server + ",", 0) != 0)
            continue;
        // pxname, svname, 15 counters, then the status.
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 18 && std::getline(fields, field, ','); ++i) {
        }
        return field;
    }
    return {};
}

bool waitForState(int statsPort, const std::string& server, const std::string& state,
                  std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (balancerState(statsPort, server) == state)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

struct Tally
{
    std::mutex mutex;
    std::vector<std::string> failures;
    int answered = 0;
};

TEST(BalancedWebServers, RestartEachInTurnWhileSixteenClientsLookUp)
{
    if (vek::test::runCommand("command -v haproxy >/dev/null || test -x /usr/sbin/haproxy").status != 0)
        GTEST_SKIP() << "haproxy is not installed";
    const vek::test::ServerAccount account = vek::test::serverAccount();
    const vek::test::DatabaseFile database("balanced");
    const std::string folder = vek::test::tempDir();
    // Both servers serve the same database of the Firebird server.
    const std::vector<std::string> serving{};
    const std::string db = database.serverName();

    std::vector<std::unique_ptr<WebServer>> servers;
    servers.push_back(std::make_unique<WebServer>(0, serving, folder + "/web1-0.log"));
    servers.push_back(std::make_unique<WebServer>(0, serving, folder + "/web2-0.log"));
    const int front = freePort();
    const int stats = freePort();
    ASSERT_NE(front, 0);
    ASSERT_NE(stats, 0);
    Child balancer("/usr/sbin/haproxy", {"-f", VEK_HAPROXY_CONFIG, "-db"},
                   {"VEK_LB_BIND=" + loopback(front), "VEK_LB_STATS=" + loopback(stats),
                    "VEK_WEB1=" + loopback(servers[0]->port()),
                    "VEK_WEB2=" + loopback(servers[1]->port())},
                   folder + "/haproxy.log");
    ASSERT_TRUE(waitForState(stats, "web1", "UP", 10s)) << balancer.log();
    ASSERT_TRUE(waitForState(stats, "web2", "UP", 10s)) << balancer.log();

    // Each client looks up its own literal, which the answer must carry: an answer that went
    // to the wrong request, or a request answered twice on one connection, shows.
    const std::string url = "http://" + loopback(front) + "/vek/ivekwebserver.dll/sql";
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
        restarted = waitForState(stats, name, "UP", 10s);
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
    EXPECT_TRUE(tally.failures.empty())
        << tally.failures.size() << " look-ups failed of " << tally.answered + static_cast<int>(tally.failures.size())
        << ":" << firstFailures << "\nbalancer:\n" << balancer.log();
    EXPECT_GT(tally.answered, kClients * 3);
    // Each server ran statements before its restart and after it: the balancer used both and
    // took each back.
    for (const std::string& log : logs)
        EXPECT_GT(statementsLogged(log), 0) << "a server answered no statement:\n" << log.substr(0, 2000);
}

} // namespace
