#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vek::test {

/// A child process: its standard output read through a pipe, its standard error to a file.
/// The destructor kills it (SIGKILL) if it still runs.
class Child
{
public:
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, const std::string& logPath);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// The next line of standard output, or an empty string after limit or at its end.
    std::string readLine(std::chrono::milliseconds limit);
    /// Sends SIGTERM and waits up to limit; the exit status, or -1 when it did not exit by
    /// itself in time.
    int terminate(std::chrono::milliseconds limit);
    /// What it wrote to standard error so far.
    std::string log() const;

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_logPath;
};

/// A loopback port free at the moment (for HAProxy, which cannot pick one and tell), or 0.
int freePort();

/// "127.0.0.1:port".
std::string loopback(int port);

/// One vek-webserver on 127.0.0.1 with the extra arguments; port 0 lets it pick, and port()
/// tells which. Throws std::runtime_error when it does not start.
class WebServer
{
public:
    WebServer(int port, const std::vector<std::string>& arguments, const std::string& logPath);

    int port() const { return m_port; }
    Child& process() { return *m_child; }

private:
    std::unique_ptr<Child> m_child;
    int m_port = 0;
};

/// HAProxy with docs/haproxy/vek.cfg in front of two servers on loopback ports: its frontend
/// and its state page on free ports. Throws std::runtime_error when it does not start, or when
/// the two servers are not up in it within a few seconds.
class Balancer
{
public:
    Balancer(int web1, int web2, const std::string& logPath);

    int port() const { return m_port; }
    /// The state the stats page gives a server of the backend ("UP", "DOWN", ...); empty when
    /// the page cannot be read.
    std::string state(const std::string& server) const;
    /// Waits until state(server) is state; false after limit.
    bool waitForState(const std::string& server, const std::string& state,
                      std::chrono::milliseconds limit) const;
    std::string log() const { return m_child->log(); }

private:
    int m_port = 0;
    int m_stats = 0;
    std::unique_ptr<Child> m_child;
};

/// Whether HAProxy is installed.
bool haveHaproxy();

/// The body of GET path from a loopback port, or an empty string; bounded by a time limit.
std::string httpGet(int port, const std::string& path);

} // namespace vek::test
