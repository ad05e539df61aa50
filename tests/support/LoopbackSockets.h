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

} // namespace vek::test
