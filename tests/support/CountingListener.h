#pragma once

#include "support/LoopbackSockets.h"

#include <chrono>

namespace vek::test {

/// A TCP socket listening on 127.0.0.1, a port the system picks, that only counts who connects:
/// for checking that nothing (a statement, an address a user names) reaches a port.
class CountingListener
{
public:
    CountingListener() { m_socket = listenOnLoopback(16, m_port); }
    ~CountingListener() { closeSocket(m_socket); }
    CountingListener(const CountingListener&) = delete;
    CountingListener& operator=(const CountingListener&) = delete;

    int port() const { return m_port; }

    /// The connections that came within wait (then 100 ms after the last), each accepted and
    /// closed at once.
    int connections(std::chrono::milliseconds wait)
    {
        int count = 0;
        PollEntry ready{m_socket, POLLIN, 0};
        while (pollSockets(&ready, 1, static_cast<int>(wait.count())) > 0) {
            const SocketHandle connection = ::accept(m_socket, nullptr, nullptr);
            if (connection != kNoSocket) {
                closeSocket(connection);
                ++count;
            }
            wait = std::chrono::milliseconds(100);
        }
        return count;
    }

private:
    SocketHandle m_socket = kNoSocket;
    int m_port = 0;
};

} // namespace vek::test
