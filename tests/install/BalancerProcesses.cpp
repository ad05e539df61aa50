/*
 * Runs servers as child processes for tests and talks to them through a pipe, signals and loopback
 * TCP. WebServer and Balancer each own a Child; their constructors return once the program is
 * ready, judged by its first output line for the web server and by the statistics page for
 * HAProxy. If they throw instead, the Child already made is destroyed and its process killed.
 * Waits run against a steady-clock deadline, so changes to the system time do not stretch them.
 */
#include "install/BalancerProcesses.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

} // namespace

Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::string& logPath)
    : m_logPath(logPath)
{
    int out[2];
    // Both ends close on exec, so no program started later holds the pipe open by accident. The
    // copy that dup2 puts on descriptor 1 lacks the flag and survives into the program.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, 2);
        // putenv stores the pointer, not a copy. The strings live in the child's copy of the
        // caller's memory until execv replaces it. The parent's environment is untouched.
        for (const std::string& variable : environment)
            ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the list by this null pointer. The vector's pointers stay valid
        // because program and arguments outlive the call.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // With the write end closed in the parent, reading reports the end of output once the child's
    // side is closed, instead of waiting for the limit.
    m_out = out[0];
}

Child::~Child()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        ::close(m_out);
}

// Characters gathered before the limit or the end of output are dropped when no newline follows.
// An empty line gives the same result as a failure.
std::string Child::readLine(std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    std::string line;
    while (Clock::now() < end) {
        pollfd entry{m_out, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // At least 1 ms: a remainder of 0.4 ms would truncate to 0 and make the loop spin, and a
        // negative timeout would make poll wait without limit. A timeout or an interrupted poll
        // goes back to the deadline test.
        if (::poll(&entry, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0)
            continue;
        char c;
        // One byte at a time, so whatever follows the newline stays in the pipe for the next call.
        if (::read(m_out, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line.push_back(c);
    }
    return {};
}

int Child::terminate(std::chrono::milliseconds limit)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The process has been reaped and its number may be reused, so it is forgotten here
            // and the destructor sends no signal to it. After a timeout the number is kept, and
            // the destructor kills the process.
            m_pid = -1;
            // Death by a signal counts as -1, so 0 means the program ended by itself with success.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

std::string Child::log() const
{
    std::ifstream in(m_logPath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, which asks the kernel for any free one; getsockname then tells
    // which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string loopback(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

WebServer::WebServer(int port, const std::vector<std::string>& arguments,
                     const std::string& logPath)
{
    std::vector<std::string> all{"--port", std::to_string(port), "--bind", "127.0.0.1"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    m_child =
        std::make_unique<Child>(VEK_WEBSERVER_PROGRAM, all, std::vector<std::string>{}, logPath);
    const std::string line = m_child->readLine(20s);
    const auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos)
        throw std::runtime_error("vek-webserver did not start: " + m_child->log());
    m_port = std::stoi(line.substr(colon + 1));
}

bool haveHaproxy()
{
    return ::access(VEK_HAPROXY_PROGRAM, X_OK) == 0;
}

Balancer::Balancer(int web1, int web2, const std::string& logPath)
    : m_port(freePort()), m_stats(freePort())
{
    if (m_port == 0 || m_stats == 0)
        throw std::runtime_error("no free loopback port for HAProxy");
    // -db keeps HAProxy in the foreground, so the process that Child watches and kills is HAProxy
    // itself. The addresses go in through the environment, for the configuration to pick up.
    m_child = std::make_unique<Child>(
        VEK_HAPROXY_PROGRAM, std::vector<std::string>{"-f", VEK_HAPROXY_CONFIG, "-db"},
        std::vector<std::string>{"VEK_LB_BIND=" + loopback(m_port),
                                 "VEK_LB_STATS=" + loopback(m_stats), "VEK_WEB1=" + loopback(web1),
                                 "VEK_WEB2=" + loopback(web2)},
        logPath);
    if (!waitForState("web1", "UP", 10s) || !waitForState("web2", "UP", 10s))
        throw std::runtime_error("HAProxy did not take both servers up: " + m_child->log());
}

std::string Balancer::state(const std::string& server) const
{
    std::istringstream in(httpGet(m_stats, "/stats;csv"));
    for (std::string line; std::getline(in, line);) {
        // The comma after the name makes the match exact: "web1" does not take a line for "web10".
        if (line.rfind("vek_webservers," + server + ",", 0) != 0)
            continue;
        // pxname, svname, 15 counters, then the status.
        std::istringstream fields(line);
        std::string field;
        // The body is empty because getline does the work: after 18 reads, i from 0 to 17, field
        // holds the 18th column, the status.
        for (int i = 0; i < 18 && std::getline(fields, field, ','); ++i) {
        }
        return field;
    }
    return {};
}

bool Balancer::waitForState(const std::string& server, const std::string& wanted,
                            std::chrono::milliseconds limit) const
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        // An unreadable page gives an empty state, which just means another try, so this also
        // covers the time HAProxy needs to start. The deadline is tested between tries; a slow
        // request can run past it.
        if (state(server) == wanted)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string httpGet(int port, const std::string& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Two seconds for each blocking send or receive, not for the whole exchange.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 without keep-alive: the server closes the connection after its answer, and that
        // close ends the receive loop.
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: vek\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t got;
            // The size is tested before each read, so the answer can pass a million bytes by less
            // than one buffer.
            while (answer.size() < 1'000'000 && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    const auto body = answer.find("\r\n\r\n");
    // Skips the four characters of the blank line that ends the headers. The status code is not
    // looked at, so an error page's body is returned like any other.
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

} // namespace vek::test
