#pragma once

#include "server/ServerOptions.h"

#include <memory>
#include <string>

namespace vek::server {

class WebRouter;

/// The HTTP/1.1 server of the web protocol. A few I/O threads, each with a context of its own,
/// read and write the connections, which the listener hands to them in turn and which stay on
/// their thread, so that idle or slow clients cost a socket and a buffer, never a thread; the
/// handlers run on a pool of worker threads. For each request it
/// answers GET /health itself (200 while it serves, 503 once it stops), refuses one with an
/// Origin header (403: a web page made a browser send it), takes POST ".../<action>" with a form
/// body to the router's handler, and logs one line to standard error: method, path, status and
/// the router's logged fields. While a handler runs, its cancellation is set when the client
/// closes the connection or its run time runs out.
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
