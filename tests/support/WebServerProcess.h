#pragma once

#include "support/ServedDatabases.h"

#include <chrono>
#include <string>
#include <vector>

namespace vek::test {

/// The reference web server (vek-webserver) as a child process on 127.0.0.1 with a port the
/// system picks. Its standard error (the request log) goes to a file in the run's temporary
/// folder. The destructor stops it (SIGTERM) and waits for it.
class WebServerProcess
{
public:
    /// Starts it with --port 0 --bind 127.0.0.1 and the extra arguments, and waits until it
    /// listens. Throws std::runtime_error when it does not start.
    explicit WebServerProcess(const std::vector<std::string>& arguments = {});
    /// The same, serving the databases and users of served (its users file in a folder of
    /// its own, mode 0700, in the run's temporary folder); a server that serves nothing
    /// refuses every request.
    WebServerProcess(const ServedDatabases& served, const std::vector<std::string>& arguments);
    explicit WebServerProcess(const ServedDatabases& served)
        : WebServerProcess(served, std::vector<std::string>{})
    {}
    ~WebServerProcess();
    WebServerProcess(const WebServerProcess&) = delete;
    WebServerProcess& operator=(const WebServerProcess&) = delete;

    int port() const { return m_port; }
    /// The server's process id.
    int pid() const { return m_pid; }
    /// "http://127.0.0.1:<port>", "https://..." when it was started with --cert.
    std::string url() const { return m_scheme + "://127.0.0.1:" + std::to_string(m_port); }
    /// What it wrote to standard error so far.
    std::string log() const;
    /// Sends SIGTERM and waits up to limit: its exit status, or -1 when it did not exit by
    /// itself in time (it is killed then) or ended by a signal.
    int terminate(std::chrono::milliseconds limit);

private:
    void start(const std::vector<std::string>& arguments);

    int m_pid = -1;
    int m_port = 0;
    std::string m_scheme = "http";
    std::string m_logPath;
};

/// The path of the built vek-webserver program.
std::string webServerProgram();

} // namespace vek::test
