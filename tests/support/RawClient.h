#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vek::test {

/// A raw TCP client on loopback, for requests no HTTP library would send.
class RawClient
{
public:
    /// Connects to 127.0.0.1:port, from the loopback address from when given (127.0.0.2, say,
    /// for a client of another address).
    explicit RawClient(int port, const char* from = nullptr)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            // The port is chosen at the connect, as for any client: a bind alone would hold
            // one of the ephemeral ports for every destination, and a flood of short
            // connections would soon use them all up.
            const int one = 1;
            ::setsockopt(m_socket, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const int one = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawClient()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }

    /// Sends text; false once the server has closed or reset the connection.
    bool send(const std::string& text)
    {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t wrote =
                ::send(m_socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    /// What the server sends until it closes the connection, or until limit passes.
    std::string readUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::string text;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            pollfd ready{m_socket, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (::poll(&ready, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0)
                break;
            char buffer[65536];
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (got <= 0) {
                m_closed = true;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    /// One whole answer (headers and a body of its Content-Length), limit at most.
    std::string readAnswer(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            const std::size_t end = m_pending.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const std::size_t field = m_pending.find("Content-Length: ");
                if (field != std::string::npos && field < end)
                    length = std::stoul(m_pending.substr(field + 16, 20));
                if (m_pending.size() >= end + 4 + length) {
                    std::string answer = m_pending.substr(0, end + 4 + length);
                    m_pending.erase(0, end + 4 + length);
                    return answer;
                }
            }
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (got <= 0) {
                m_closed = true;
                break;
            }
            m_pending.append(buffer, static_cast<std::size_t>(got));
        }
        return m_pending;
    }

    bool closedByServer() { return m_closed; }

    /// True when the server has closed the connection (nothing more to read), limit at most.
    bool waitClosed(std::chrono::milliseconds limit)
    {
        readUntilClosed(limit);
        return m_closed;
    }

private:
    int m_socket = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_pending;
};

/// The status of an HTTP/1.1 answer's first line; 0 when there is none.
inline int httpStatusOf(const std::string& answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12)
        return 0;
    return std::stoi(answer.substr(9, 3));
}

} // namespace vek::test
