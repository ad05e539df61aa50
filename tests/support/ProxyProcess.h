#pragma once

#include <string>

namespace vek::test {

/// tinyproxy as a child process on 127.0.0.1, on a free port, asking for basic authentication
/// with user and password; its configuration and log live in the run's temporary folder. The
/// destructor stops it and waits for it.
class ProxyProcess
{
public:
    /// Starts it and waits until it accepts connections; throws std::runtime_error otherwise.
    ProxyProcess(const std::string& user, const std::string& password);
    ~ProxyProcess();
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    int port() const { return m_port; }
    /// What the proxy logged so far.
    std::string log() const;

private:
    int m_pid = -1;
    int m_port = 0;
    std::string m_logPath;
};

/// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();

} // namespace vek::test
