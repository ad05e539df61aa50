/*
 * Passes TCP connections from a loopback port on to a server, so that a test can cut them by
 * stopping the relay. start() opens the listener and runs acceptLoop in a thread; that loop
 * connects to the server for each client and gives the pair to a pump thread of its own. m_running
 * tells the threads to end, and m_mutex guards the lists of sockets and pumps. stop() joins the
 * threads before it closes the sockets they use.
 */
#include "support/TcpRelay.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vek::test {
namespace {

int connectTo(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int socket = -1;
    // Tries the resolved addresses in turn, IPv4 or IPv6, and stops at the first that connects; -1
    // means none did.
    for (addrinfo* address = found; address && socket < 0; address = address->ai_next) {
        socket = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (socket >= 0 && ::connect(socket, address->ai_addr, address->ai_addrlen) != 0) {
            ::close(socket);
            socket = -1;
        }
    }
    ::freeaddrinfo(found);
    return socket;
}

} // namespace

TcpRelay::TcpRelay(std::string host, int port) : m_host(std::move(host)), m_serverPort(port) {}

TcpRelay::~TcpRelay()
{
    stop();
}

void TcpRelay::start()
{
    if (m_running)
        return;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        throw std::runtime_error("relay: no socket");
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        ::close(listener);
        throw std::runtime_error(std::string("relay: cannot listen: ") + std::strerror(errno));
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Keeps the port actually bound, so a start() after stop() listens on the same one and clients
    // can reconnect there.
    m_port = ntohs(address.sin_port);
    m_listener = listener;
    // Set before the thread starts, since acceptLoop would otherwise end at once.
    m_running = true;
    m_acceptor = std::thread([this, listener] { acceptLoop(listener); });
}

void TcpRelay::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ::shutdown(m_listener, SHUT_RDWR);
    // Once the acceptor is joined, no further pump or socket can be added to the lists.
    if (m_acceptor.joinable())
        m_acceptor.join();
    ::close(m_listener);
    m_listener = -1;
    std::vector<std::thread> pumps;
    {
        std::lock_guard lock(m_mutex);
        for (const int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
        pumps.swap(m_pumps);
    }
    for (std::thread& pump : pumps)
        pump.join();
    std::lock_guard lock(m_mutex);
    // Closed only after the joins, so a descriptor number cannot be reused while a pump still
    // reads or writes it.
    for (const int socket : m_sockets)
        ::close(socket);
    m_sockets.clear();
}

void TcpRelay::acceptLoop(int listener)
{
    while (m_running) {
        pollfd wait{listener, POLLIN, 0};
        // The 50 ms limit lets the loop look at m_running again even when no client comes.
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        const int server = connectTo(m_host, m_serverPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        // Counts only clients for which the server was reached too; the others are closed above.
        ++m_accepted;
        std::lock_guard lock(m_mutex);
        m_sockets.push_back(client);
        m_sockets.push_back(server);
        m_pumps.emplace_back([this, client, server] { pump(client, server, m_running); });
    }
}

void TcpRelay::pump(int client, int server, const std::atomic<bool>& running)
{
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[16384];
    while (running) {
        if (::poll(ends, 2, 50) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            // The end of either side shuts down both, so a half-closed connection is not kept. The
            // descriptors stay open here because stop() closes them.
            if (got <= 0) {
                ::shutdown(client, SHUT_RDWR);
                ::shutdown(server, SHUT_RDWR);
                return;
            }
            const int to = ends[1 - i].fd;
            // send may take only part: of 1000 bytes with 600 taken, the next round sends the 400
            // from buffer + 600.
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t wrote =
                    ::send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
                if (wrote <= 0)
                    return;
                sent += wrote;
            }
        }
    }
}

} // namespace vek::test
