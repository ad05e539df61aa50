#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vek::test {

/// A TCP relay on 127.0.0.1 in front of a server (host:port): every connection it accepts is
/// joined to a new connection to the server, bytes passed both ways on a thread of its own.
/// stop() makes the server look gone to its clients: the relay stops listening and cuts every
/// connection; start() listens again on the same port, as a restarted server would.
class TcpRelay
{
public:
    TcpRelay(std::string host, int port);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    /// Listens (on a port the system picks the first time, the same port afterwards). Throws
    /// std::runtime_error when it cannot.
    void start();
    /// Stops listening and closes every relayed connection, both sides.
    void stop();

    int port() const { return m_port; }
    /// Connections accepted so far.
    int accepted() const { return m_accepted; }

private:
    void acceptLoop(int listener);
    static void pump(int client, int server, const std::atomic<bool>& running);

    std::string m_host;
    int m_serverPort;
    int m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_pumps;
};

} // namespace vek::test
