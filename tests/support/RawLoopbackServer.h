#pragma once

#include "support/LoopbackServer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace vek::test {

/// A loopback server on 127.0.0.1 (a port the system picks) that answers as a test scripts it,
/// for answers no real server gives: it reads each request whole (headers and the body of
/// their Content-Length), then runs the handler with the connection, which writes what it
/// likes, waits (through wait, which returns early when the server stops) and returns to have
/// the connection closed. One connection at a time, on one thread; the destructor stops it.
class RawLoopbackServer
{
public:
    using Handler = std::function<void(RawLoopbackServer& server, SocketHandle connection,
                                       const std::string& request)>;

    explicit RawLoopbackServer(Handler handler)
        : m_handler(std::move(handler)),
          m_server([this](SocketHandle connection) { serve(connection); })
    {}

    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

    std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(m_server.port()) + "/vek/sql";
    }
    int requests() const { return m_requests; }

    /// Writes bytes whole; false once the client is gone.
    static bool write(SocketHandle connection, const std::string& bytes)
    {
        return sendAll(connection, bytes);
    }

    /// Waits for limit, or less when the server stops; false when it stopped.
    bool wait(std::chrono::milliseconds limit) { return m_server.wait(limit); }

    bool stopping() const { return m_server.stopping(); }

private:
    void serve(SocketHandle connection)
    {
        std::string request;
        if (readRequest(connection, request)) {
            ++m_requests;
            m_handler(*this, connection, request);
        }
    }

    // Reads one request whole, for at most ten seconds.
    bool readRequest(SocketHandle connection, std::string& request)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (!stopping() && std::chrono::steady_clock::now() < end) {
            const std::size_t headersEnd = request.find("\r\n\r\n");
            if (headersEnd != std::string::npos) {
                std::string lower = request.substr(0, headersEnd);
                for (char& c : lower)
                    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                const std::size_t field = lower.find("content-length:");
                const std::size_t length =
                    field == std::string::npos ? 0 : std::stoul(lower.substr(field + 15));
                if (request.size() >= headersEnd + 4 + length)
                    return true;
            }
            PollEntry readable{connection, POLLIN, 0};
            if (pollSockets(&readable, 1, 20) <= 0)
                continue;
            const long got = receiveSome(connection, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        return false;
    }

    Handler m_handler;
    std::atomic<int> m_requests{0};
    // Last: its thread stops before the members it uses go.
    LoopbackServer m_server;
};

} // namespace vek::test
