#pragma once

// The few socket calls of the tests' own loopback servers, under one name on either build:
// BSD sockets on Linux, Winsock on Windows (link ws2_32 there).

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <stdexcept>
#include <string>

namespace vek::test {

#ifdef _WIN32
using SocketHandle = SOCKET;
using PollEntry = WSAPOLLFD;
using AddressLength = int;
inline const SocketHandle kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;

/// Starts Winsock once per process.
inline void startSockets()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

inline int pollSockets(PollEntry* entries, std::size_t count, int milliseconds)
{
    return WSAPoll(entries, static_cast<ULONG>(count), milliseconds);
}

inline void closeSocket(SocketHandle socket)
{
    ::closesocket(socket);
}
#else
using SocketHandle = int;
using PollEntry = pollfd;
using AddressLength = socklen_t;
inline const SocketHandle kNoSocket = -1;
// A peer gone must not end the test program with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;

inline void startSockets() {}

inline int pollSockets(PollEntry* entries, std::size_t count, int milliseconds)
{
    return ::poll(entries, count, milliseconds);
}

inline void closeSocket(SocketHandle socket)
{
    ::close(socket);
}
#endif

/// What recv and send return: the bytes moved, 0 at the peer's close, below 0 on a failure.
inline long receiveSome(SocketHandle socket, char* buffer, std::size_t size)
{
    return static_cast<long>(::recv(socket, buffer, static_cast<int>(size), 0));
}

inline long sendSome(SocketHandle socket, const char* bytes, std::size_t size)
{
    return static_cast<long>(::send(socket, bytes, static_cast<int>(size), kSendFlags));
}

/// A TCP socket listening on 127.0.0.1 on a port the system picks, written to port. The caller
/// closes it (closeSocket). Throws std::runtime_error when the system refuses.
inline SocketHandle listenOnLoopback(int backlog, int& port)
{
    startSockets();
    const SocketHandle listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    AddressLength length = sizeof address;
    if (listening == kNoSocket ||
        ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, backlog) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listening != kNoSocket)
            closeSocket(listening);
        throw std::runtime_error("cannot listen on a loopback port");
    }
    port = ntohs(address.sin_port);
    return listening;
}

/// Writes bytes whole; false once the peer is gone.
inline bool sendAll(SocketHandle socket, const char* bytes, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        const long wrote = sendSome(socket, bytes + sent, size - sent);
        if (wrote <= 0)
            return false;
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

inline bool sendAll(SocketHandle socket, const std::string& bytes)
{
    return sendAll(socket, bytes.data(), bytes.size());
}

} // namespace vek::test
