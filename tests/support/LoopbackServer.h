#pragma once

#include "support/LoopbackSockets.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vek::test {

/// A TCP listener on 127.0.0.1 (a port the system picks) with a thread that accepts one
/// connection at a time and gives it to serve, closing it when serve returns. The destructor
/// stops the thread (serve sees stopping(), wait returns early) and closes the listener. The
/// base of the tests' own loopback servers, for what real servers never do.
class LoopbackServer
{
public:
    using Serve = std::function<void(SocketHandle connection)>;

    explicit LoopbackServer(Serve serve, int backlog = 8) : m_serve(std::move(serve))
    {
        m_listener = listenOnLoopback(backlog, m_port);
        m_thread = std::thread([this] { run(); });
    }

    ~LoopbackServer()
    {
        m_stop = true;
        m_thread.join();
        closeSocket(m_listener);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    bool stopping() const { return m_stop; }

    /// Waits for limit, or less when the server stops; false when it stopped.
    bool wait(std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_stop && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !m_stop;
    }

private:
    void run()
    {
        while (!m_stop) {
            PollEntry listening{m_listener, POLLIN, 0};
            if (pollSockets(&listening, 1, 20) <= 0 || !(listening.revents & POLLIN))
                continue;
            const SocketHandle connection = ::accept(m_listener, nullptr, nullptr);
            if (connection == kNoSocket)
                continue;
            m_serve(connection);
            closeSocket(connection);
        }
    }

    Serve m_serve;
    SocketHandle m_listener = kNoSocket;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace vek::test
