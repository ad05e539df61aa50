#pragma once

#include "support/LoopbackSockets.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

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

    explicit RawLoopbackServer(Handler handler) : m_handler(std::move(handler))
    {
        startSockets();
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        AddressLength length = sizeof address;
        if (m_listener == kNoSocket ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on a loopback port");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~RawLoopbackServer()
    {
        m_stop = true;
        m_thread.join();
        closeSocket(m_listener);
    }

    RawLoopbackServer(const RawLoopbackServer&) = delete;
    RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/vek/sql"; }
    int requests() const { return m_requests; }

    /// Writes bytes whole; false once the client is gone.
    static bool write(SocketHandle connection, const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const long wrote = sendSome(connection, bytes.data() + sent, bytes.size() - sent);
            if (wrote <= 0)
                return false;
            sent += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    /// Waits for limit, or less when the server stops; false when it stopped.
    bool wait(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_stop && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !m_stop;
    }

    bool stopping() const { return m_stop; }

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
            std::string request;
            if (readRequest(connection, request)) {
                ++m_requests;
                m_handler(*this, connection, request);
            }
            closeSocket(connection);
        }
    }

    // Reads one request whole, for at most ten seconds.
    bool readRequest(SocketHandle connection, std::string& request)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (!m_stop && std::chrono::steady_clock::now() < end) {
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
    SocketHandle m_listener = kNoSocket;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
};

} // namespace vek::test
