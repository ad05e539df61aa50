#pragma once

#include "support/LoopbackServer.h"

#include <mutex>
#include <string>
#include <vector>

namespace vek::test {

/// A TCP relay on 127.0.0.1 (a port the system picks) to a loopback server: it passes each
/// connection's bytes both ways unchanged and keeps what the clients sent, so that a test reads
/// the requests as the server received them. One connection at a time, on one thread; the
/// destructor closes everything and joins it.
class RecordingRelay
{
public:
    explicit RecordingRelay(int serverPort)
        : m_serverPort(serverPort), m_relay([this](SocketHandle client) { relay(client); })
    {}

    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    int port() const { return m_relay.port(); }

    /// Everything the clients sent so far, their connections one after the other.
    std::string sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

    /// The bodies of the requests the clients sent whose target ends with suffix, in order.
    std::vector<std::string> bodiesOf(const std::string& suffix) const
    {
        const std::string bytes = sent();
        std::vector<std::string> bodies;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t end = bytes.find("\r\n\r\n", at);
            if (end == std::string::npos)
                break;
            const std::string head = bytes.substr(at, end - at);
            std::size_t length = 0;
            std::string lower = head;
            for (char& c : lower)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            const std::size_t field = lower.find("\r\ncontent-length:");
            if (field != std::string::npos)
                length = std::stoul(head.substr(field + 17));
            const std::string target = head.substr(0, head.find(" HTTP/"));
            if (target.size() >= suffix.size() &&
                target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0)
                bodies.push_back(bytes.substr(end + 4, length));
            at = end + 4 + length;
        }
        return bodies;
    }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<unsigned short>(port));
        return address;
    }

    void relay(SocketHandle client)
    {
        const SocketHandle server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(m_serverPort);
        if (server != kNoSocket &&
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            pump(client, server);
        if (server != kNoSocket)
            closeSocket(server);
    }

    // Passes bytes both ways until either side closes or the relay stops.
    void pump(SocketHandle client, SocketHandle server)
    {
        char buffer[16384];
        while (!m_relay.stopping()) {
            PollEntry both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (pollSockets(both, 2, 20) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if (!(both[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const SocketHandle from = side == 0 ? client : server;
                const SocketHandle to = side == 0 ? server : client;
                const long got = receiveSome(from, buffer, sizeof buffer);
                if (got <= 0)
                    return;
                if (side == 0) {
                    std::lock_guard lock(m_mutex);
                    m_sent.append(buffer, static_cast<std::size_t>(got));
                }
                if (!sendAll(to, buffer, static_cast<std::size_t>(got)))
                    return;
            }
        }
    }

    const int m_serverPort;
    mutable std::mutex m_mutex;
    std::string m_sent;
    // Last: its thread stops before the members it uses go.
    LoopbackServer m_relay;
};

} // namespace vek::test
