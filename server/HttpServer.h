#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace vek::server {

class WebRouter;

/// What one client may take of the server. Each limit ends the request (with the status named)
/// and the connection, never the server.
struct HttpLimits
{
    /// From a request's first byte to the end of its headers; also a TLS handshake. Past it the
    /// connection is closed.
    std::chrono::milliseconds headerTime{std::chrono::seconds(10)};
    /// For its body once the headers are in, and for sending the answer; the same.
    std::chrono::milliseconds bodyTime{std::chrono::seconds(60)};
    /// A kept connection with no new request for this long is closed.
    std::chrono::milliseconds idleTime{std::chrono::seconds(5)};
    /// Header fields (431).
    std::size_t headerCount = 100;
    /// The request line and the headers (431).
    std::size_t headerBytes = 16 * 1024;
    /// The body, whatever its content type (413).
    std::size_t bodyBytes = 16 * 1024 * 1024;
    /// Connections at once from one address, and in all; one more is closed at once.
    std::size_t connectionsPerAddress = 256;
    std::size_t connections = 10000;
    /// A handler running longer than this is cancelled.
    std::chrono::milliseconds statementTime{std::chrono::seconds(60)};
    /// What the clients hold of the server's memory, in all: the bodies still arriving (each
    /// counted at its announced length, or bodyBytes when chunked, from its headers to its
    /// end; one that came whole with its headers is not arriving) and the answers not yet
    /// sent. One address may hold a quarter of each. Past them a new request is answered 503
    /// with Retry-After, before its body is read; a body of at most 64 KiB (no more than a
    /// connection's buffer) is counted but never refused.
    std::size_t arrivingBodyBytes = std::size_t{256} << 20;
    std::size_t unsentAnswerBytes = std::size_t{512} << 20;
    /// From stop() to the end: what is left a little before it is cut (running requests
    /// cancelled, and answered; uploads and unread answers closed), and at it everything.
    std::chrono::milliseconds stopTime{std::chrono::seconds(30)};
};

/// The HTTP/1.1 server of the web protocol. A few threads accept connections and read and
/// write them, each connection on its own strand, so that idle or slow clients cost a socket and
/// a buffer, never a thread; the handlers run on a pool of worker threads. For each request it
/// answers GET /health itself (200 while it serves, 503 once it stops), refuses one with an
/// Origin header (403: a web page made a browser send it), takes POST ".../<action>" with a form
/// body to the router's handler, and logs one line to standard error: method, path, status and
/// the router's logged fields. While a handler runs, its cancellation is set when the client
/// closes the connection or the statement time runs out.
///
/// A request whose headers are in is run at most once and answered: on stop() the server
/// stops accepting (taking in first the connections the system accepted already), answers
/// the requests whose headers came before, and answers 503 to those whose headers come
/// after (they never run, so a balancer may send them elsewhere); connections that sent
/// nothing for half a second are closed. Within the stop time the requests in flight end;
/// a little before it, what is left is cut and logged: running requests are cancelled (and
/// answer so), uploads still arriving and answers not yet read are closed.
class HttpServer
{
public:
    HttpServer(const WebRouter& router, HttpLimits limits, unsigned workerThreads);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Speaks https only, with the PEM certificate chain and its private key. Throws Exception
    /// when they cannot be read or do not belong together.
    void useTls(const std::string& certificateFile, const std::string& keyFile);
    /// Listens on address:port (0: a port the system picks) and answers the port. Throws
    /// Exception when it cannot.
    int listen(const std::string& address, int port);
    /// Serves until stop(), then returns once the requests in flight are answered.
    void run();
    /// Stops as the class tells, within the stop time. Thread-safe, and safe before run().
    void stop();
    /// True when run() returned at the end of the stop time with handlers still running: the
    /// process should then end at once (std::_Exit), since this object cannot be destroyed
    /// before they end.
    bool stoppedWithHandlersRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vek::server
