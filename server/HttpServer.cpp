#include "server/HttpServer.h"

#include "platform/core/base/Exception.h"
#include "server/Cancellation.h"
#include "server/MemoryRelease.h"
#include "server/RequestGate.h"
#include "server/WebRouter.h"

// Boost 1.74's asio uses std::exchange without including its header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include <poll.h>
#include <sys/resource.h>

namespace vek::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// How often a running request looks whether its client is still there and its time is up.
constexpr std::chrono::milliseconds kWatchInterval{100};
// Once the server stops, a connection that has sent nothing of a request for this long is
// closed; one whose request is on its way gets its answer (503).
constexpr std::chrono::milliseconds kStopGrace{500};
// Once the server stops, the listener stays this long (at most a quarter of the stop time),
// longer than a balancer's health check takes to see the stop.
constexpr std::chrono::milliseconds kListenerDrain{1000};

void logLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::string_view view(beast::string_view text)
{
    return {text.data(), text.size()};
}

/// What the gate is told of a failed read.
ReadFailure readFailureOf(beast::error_code error)
{
    if (error == http::error::header_limit || error == http::error::buffer_overflow)
        return ReadFailure::HeadersTooLarge;
    if (error == http::error::body_limit)
        return ReadFailure::BodyTooLarge;
    if (error == beast::error::timeout)
        return ReadFailure::TimedOut;
    if (error == http::error::end_of_stream || error == asio::error::eof ||
        error == asio::error::connection_reset || error == asio::error::operation_aborted)
        return ReadFailure::Closed;
    return ReadFailure::Unreadable;
}

/// Bytes the clients hold of one kind, in all and per address: an address may hold a quarter
/// of the total. Thread-safe.
class Budget
{
public:
    explicit Budget(std::size_t total)
        : m_total(total), m_share(std::max<std::size_t>(1, total / 4))
    {}

    /// Whether a new request of address finds room (nothing of it taken).
    bool hasRoom(const std::string& address) const
    {
        std::lock_guard lock(m_mutex);
        const auto held = m_perAddress.find(address);
        return m_held < m_total && (held == m_perAddress.end() || held->second < m_share);
    }

    /// Takes bytes for address when they fit both the total and the address's share.
    bool take(const std::string& address, std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        const std::size_t ofAddress = held(address);
        if (bytes > m_total - std::min(m_held, m_total) ||
            bytes > m_share - std::min(ofAddress, m_share))
            return false;
        add(address, bytes);
        return true;
    }

    /// Takes bytes whether they fit or not: an answer that is made is sent.
    void force(const std::string& address, std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        add(address, bytes);
    }

    void give(const std::string& address, std::size_t bytes)
    {
        if (bytes == 0)
            return;
        std::lock_guard lock(m_mutex);
        m_held -= bytes;
        const auto where = m_perAddress.find(address);
        if (where != m_perAddress.end() && (where->second -= bytes) == 0)
            m_perAddress.erase(where);
    }

private:
    std::size_t held(const std::string& address) const
    {
        const auto where = m_perAddress.find(address);
        return where == m_perAddress.end() ? 0 : where->second;
    }
    void add(const std::string& address, std::size_t bytes)
    {
        if (bytes == 0)
            return;
        m_held += bytes;
        m_perAddress[address] += bytes;
    }

    const std::size_t m_total;
    const std::size_t m_share;
    mutable std::mutex m_mutex;
    std::size_t m_held = 0;
    std::map<std::string, std::size_t> m_perAddress;
};

/// A connection as the server's list of them knows it.
class ConnectionBase
{
public:
    virtual ~ConnectionBase() = default;
    /// Closes the connection unless a request of it is being answered (on its context).
    virtual void stopWhenIdle() = 0;
    /// Closes the connection if it still waits for a request's headers (on its context).
    virtual void giveWay() = 0;
    /// The stop time runs out: cancels its running request, or closes it (on its context).
    virtual void cut() = 0;

    /// Where it stands among the connections waiting for their headers; the shared state's
    /// lock guards it.
    std::optional<std::list<std::pair<ConnectionBase*, std::weak_ptr<ConnectionBase>>>::iterator>
        waitingAt;
};

/// What the connections share: the router, the limits, the workers, the budgets and the count
/// of connections per address.
class Shared
{
public:
    Shared(const WebRouter& router, HttpLimits limits, unsigned workerThreads)
        : router(router), limits(limits), workers(workerThreads),
          arrivingBodies(limits.arrivingBodyBytes), unsentAnswers(limits.unsentAnswerBytes)
    {}

    /// Takes a place for a connection from address; false when it has no room. At the limit
    /// of connections in all, the one that has waited longest for a request's headers gives
    /// way (it is closed on its context, and its place counts until it goes): idle
    /// connections can never keep a new one out.
    bool admit(const std::string& address)
    {
        std::shared_ptr<ConnectionBase> givesWay;
        {
            std::lock_guard lock(m_mutex);
            std::size_t& fromThere = m_perAddress[address];
            if (fromThere < limits.connectionsPerAddress && m_connections >= limits.connections) {
                while (!givesWay && !m_waiting.empty()) {
                    m_waiting.front().first->waitingAt.reset();
                    givesWay = m_waiting.front().second.lock();
                    m_waiting.pop_front();
                }
            }
            if (fromThere >= limits.connectionsPerAddress ||
                (m_connections >= limits.connections && !givesWay)) {
                if (fromThere == 0)
                    m_perAddress.erase(address);
                return false;
            }
            ++fromThere;
            ++m_connections;
        }
        if (givesWay)
            givesWay->giveWay();
        return true;
    }

    /// connection waits for a request's headers from now on, the newest of those waiting.
    void startWaiting(ConnectionBase* connection, std::weak_ptr<ConnectionBase> handle)
    {
        std::lock_guard lock(m_mutex);
        // One still waiting (a TLS handshake, then its headers) keeps its place.
        if (connection->waitingAt)
            return;
        connection->waitingAt = m_waiting.insert(m_waiting.end(), {connection, std::move(handle)});
    }

    /// connection waits no more (its headers are in, or it goes).
    void stopWaiting(ConnectionBase* connection)
    {
        std::lock_guard lock(m_mutex);
        if (connection->waitingAt)
            m_waiting.erase(*connection->waitingAt);
        connection->waitingAt.reset();
    }

    void release(const std::string& address)
    {
        std::lock_guard lock(m_mutex);
        const auto where = m_perAddress.find(address);
        if (where != m_perAddress.end() && --where->second == 0)
            m_perAddress.erase(where);
        --m_connections;
    }

    const WebRouter& router;
    const HttpLimits limits;
    asio::thread_pool workers;
    Budget arrivingBodies;
    Budget unsentAnswers;
    std::atomic<bool> stopping{false};
    /// Handlers running on the workers now.
    std::atomic<int> running{0};
    /// What the end of the stop time cut, for its log line.
    std::atomic<int> cutRunning{0};
    std::atomic<int> cutUploads{0};
    std::atomic<int> cutUnsent{0};
    std::atomic<int> cutOthers{0};

private:
    std::mutex m_mutex;
    std::map<std::string, std::size_t> m_perAddress;
    std::size_t m_connections = 0;
    std::list<std::pair<ConnectionBase*, std::weak_ptr<ConnectionBase>>> m_waiting;
};

/// The connections alive, so that a stop can close the idle ones, and the moment the last one
/// goes.
class ConnectionList
{
public:
    void add(ConnectionBase* connection, std::weak_ptr<ConnectionBase> handle)
    {
        std::lock_guard lock(m_mutex);
        m_connections[connection] = std::move(handle);
    }

    /// Forgets connection; answers true when it was the last and the server stops.
    bool remove(ConnectionBase* connection, bool stopping)
    {
        std::lock_guard lock(m_mutex);
        m_connections.erase(connection);
        return stopping && m_connections.empty();
    }

    /// The connections alive now.
    std::vector<std::shared_ptr<ConnectionBase>> alive()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<ConnectionBase>> list;
        for (const auto& [raw, handle] : m_connections) {
            if (auto connection = handle.lock())
                list.push_back(std::move(connection));
        }
        return list;
    }

    bool empty()
    {
        std::lock_guard lock(m_mutex);
        return m_connections.empty();
    }

private:
    std::mutex m_mutex;
    std::map<ConnectionBase*, std::weak_ptr<ConnectionBase>> m_connections;
};

template <class Stream>
class Connection : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>>
{
public:
    template <class... StreamArguments>
    Connection(Shared& shared, ConnectionList& list, std::function<void()> lastGone,
               std::string address, StreamArguments&&... streamArguments)
        : m_shared(shared), m_list(list), m_lastGone(std::move(lastGone)),
          m_address(std::move(address)),
          m_stream(std::forward<StreamArguments>(streamArguments)...),
          m_watch(lowest().get_executor()), m_buffer(shared.limits.headerBytes + 64 * 1024)
    {}

    ~Connection() override
    {
        m_shared.stopWaiting(this);
        m_shared.arrivingBodies.give(m_address, m_arriving);
        m_shared.unsentAnswers.give(m_address, m_unsent);
        m_shared.release(m_address);
        if (m_list.remove(this, m_shared.stopping))
            m_lastGone();
    }

    /// Starts reading the connection on its own context's thread (the listener's is another).
    void start()
    {
        asio::post(lowest().get_executor(), [self = this->shared_from_this()] { self->begin(); });
    }

    void giveWay() override
    {
        asio::post(lowest().get_executor(), [self = this->shared_from_this()] {
            if (self->m_waitingForHeaders)
                self->lowest().close();
        });
    }

    void stopWhenIdle() override
    {
        asio::post(lowest().get_executor(),
                   [self = this->shared_from_this()] { self->closeIfSilent(); });
    }

    void cut() override
    {
        asio::post(lowest().get_executor(), [self = this->shared_from_this()] {
            if (self->m_cancellation) {
                ++self->m_shared.cutRunning;
                self->m_cancellation->cancel(Cancellation::serverStops());
                return;
            }
            if (self->m_readingBody)
                ++self->m_shared.cutUploads;
            else if (self->m_writing)
                ++self->m_shared.cutUnsent;
            else
                ++self->m_shared.cutOthers;
            self->lowest().close();
        });
    }

private:
    void begin()
    {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            waitForHeaders();
            lowest().expires_after(m_shared.limits.headerTime);
            m_stream.async_handshake(asio::ssl::stream_base::server,
                                     [self = this->shared_from_this()](beast::error_code error) {
                                         if (!error)
                                             self->readRequest(true);
                                     });
        } else {
            readRequest(true);
        }
    }

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(m_stream); }

    void waitForHeaders()
    {
        m_waitingForHeaders = true;
        m_shared.startWaiting(this, this->weak_from_this());
    }

    /// The server stops: a connection waiting for a request that has sent nothing of it within
    /// the grace is closed (on its context).
    void closeIfSilent()
    {
        if (!m_waitingForHeaders)
            return; // busy: it ends once answered
        m_watch.expires_after(kStopGrace);
        m_watch.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (error || !self->m_waitingForHeaders || self->m_buffer.size() > 0 ||
                (self->m_parser && self->m_parser->got_some()))
                return;
            self->lowest().close();
        });
    }

    /// Waits for the next request: its first byte within the idle time on a kept connection,
    /// then its headers within the header time.
    void readRequest(bool first)
    {
        if (m_shared.stopping && !first) {
            lowest().close();
            return;
        }
        waitForHeaders();
        if (m_shared.stopping)
            closeIfSilent();
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(
            std::min<std::size_t>(m_shared.limits.headerBytes, UINT32_MAX)));
        m_parser->body_limit(m_shared.limits.bodyBytes);
        if (first || m_buffer.size() > 0) {
            readHeader();
            return;
        }
        lowest().expires_after(m_shared.limits.idleTime);
        m_stream.async_read_some(
            m_buffer.prepare(4096),
            [self = this->shared_from_this()](beast::error_code error, std::size_t got) {
                if (error)
                    return; // idle too long, or the client closed it: the connection ends
                self->m_buffer.commit(got);
                self->readHeader();
            });
    }

    void readHeader()
    {
        lowest().expires_after(m_shared.limits.headerTime);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                self->onHeader(error);
            });
    }

    void onHeader(beast::error_code error)
    {
        m_waitingForHeaders = false;
        m_shared.stopWaiting(this);
        if (error)
            return refuseUnread(error);
        const auto& request = m_parser->get();
        m_method = std::string(view(request.method_string()));
        m_path = std::string(requestPath(view(request.target())));
        RequestHead head;
        head.method = view(request.method_string());
        head.target = view(request.target());
        head.fieldCount = static_cast<std::size_t>(std::distance(request.begin(), request.end()));
        head.hasOrigin = request.find(http::field::origin) != request.end();
        head.keepAlive = request.keep_alive();
        if (const auto length = m_parser->content_length())
            head.contentLength = *length;
        if (const auto type = request.find(http::field::content_type); type != request.end())
            head.contentType = view(type->value());
        head.expect = view(request[http::field::expect]);
        const GateDecision decision =
            decideRequest(head, m_shared.limits, m_shared.stopping, m_shared.router);
        if (decision.kind == GateDecision::Kind::Refuse)
            return refuseFor(decision);
        if (decision.kind == GateDecision::Kind::Answer)
            return answer({decision.status, decision.text}, decision.keepAlive);
        // The budgets: whether the answers not yet sent leave room for another, and what this
        // request's body will take while it arrives.
        if (!m_shared.unsentAnswers.hasRoom(m_address))
            return refuseFor(budgetRefusal(FullBudget::UnsentAnswers));
        const BodyCharge charge = bodyCharge(head.contentLength, m_buffer.size(), m_shared.limits);
        if (!charge.refusable)
            m_shared.arrivingBodies.force(m_address, charge.bytes);
        else if (!m_shared.arrivingBodies.take(m_address, charge.bytes))
            return refuseFor(budgetRefusal(FullBudget::ArrivingBodies));
        const std::size_t arriving = charge.bytes;
        m_arriving = arriving;
        if (decision.sendContinue) {
            auto goOn = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                           request.version());
            lowest().expires_after(m_shared.limits.bodyTime);
            http::async_write(
                m_stream, *goOn,
                [self = this->shared_from_this(), goOn](beast::error_code written, std::size_t) {
                    if (!written)
                        self->readBody();
                });
            return;
        }
        readBody();
    }

    void readBody()
    {
        m_readingBody = true;
        lowest().expires_after(m_shared.limits.bodyTime);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             self->onBody(error);
                         });
    }

    void onBody(beast::error_code error)
    {
        m_readingBody = false;
        m_shared.arrivingBodies.give(m_address, m_arriving);
        m_arriving = 0;
        if (error == http::error::body_limit)
            return refuseUnread(error);
        if (error)
            return;
        lowest().expires_never();
        std::string body = std::move(m_parser->get().body());
        m_keepAlive = m_parser->keep_alive();
        m_large = body.size() > kLargeMemory;
        auto request = m_shared.router.read(m_path, body);
        body = std::string();
        if (auto* refusal = std::get_if<WebAnswer>(&request))
            return answer(std::move(*refusal), m_keepAlive);
        m_request = std::move(std::get<WebRouter::Request>(request));
        dispatch();
    }

    /// Decides the request by its action's admission, if any, then runs the handler on a
    /// worker; meanwhile the connection watches its client and the time.
    void dispatch()
    {
        m_cancellation = std::make_shared<Cancellation>();
        m_runningSince = std::make_shared<std::atomic<Clock::rep>>(0);
        watch();
        if (!m_shared.router.admits(m_path))
            return runHandler({});
        m_shared.router.admit(
            m_path, m_request, m_address,
            [cancellation = m_cancellation] { return cancellation->cancelled(); },
            [self = this->shared_from_this()](Admission admission) {
                asio::post(self->lowest().get_executor(),
                           [self, admission = std::move(admission)]() mutable {
                               if (!admission.answer)
                                   return self->runHandler(std::move(admission.pass));
                               self->m_cancellation.reset();
                               self->answer(std::move(*admission.answer), self->m_keepAlive);
                           });
            });
    }

    void runHandler(std::any pass)
    {
        asio::post(m_shared.workers, [self = this->shared_from_this(), pass = std::move(pass),
                                      cancellation = m_cancellation, since = m_runningSince] {
            since->store(Clock::now().time_since_epoch().count());
            ++self->m_shared.running;
            WebAnswer result;
            try {
                result =
                    self->m_shared.router.run(self->m_path, self->m_request, pass, *cancellation);
            } catch (const std::bad_alloc&) {
                result = {500, "the server ran out of memory for this request"};
            } catch (const std::exception&) {
                result = {500, "internal error"};
            }
            --self->m_shared.running;
            asio::post(self->lowest().get_executor(), [self, result = std::move(result)]() mutable {
                self->m_cancellation.reset();
                self->answer(std::move(result), self->m_keepAlive);
            });
        });
    }

    void watch()
    {
        m_watch.expires_after(kWatchInterval);
        m_watch.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (error || !self->m_cancellation)
                return;
            pollfd client{self->lowest().socket().native_handle(), POLLRDHUP, 0};
            if (::poll(&client, 1, 0) > 0 && (client.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                self->m_cancellation->cancel(Cancellation::clientLeft());
            const Clock::rep since = self->m_runningSince->load();
            if (since != 0 && Clock::now() - Clock::time_point(Clock::duration(since)) >
                                  self->m_shared.limits.runTime) {
                self->m_cancellation->cancel(
                    Cancellation::timeRanOut(self->m_shared.limits.runTime));
            }
            self->watch();
        });
    }

    /// Answers the gate's refusal and ends the connection.
    void refuseFor(const GateDecision& refusal)
    {
        answer({refusal.status, refusal.text + "\n"}, false);
    }

    /// Answers what the gate decides of a request that could not be read, if anything.
    void refuseUnread(beast::error_code error)
    {
        if (const auto decision = decideReadFailure(readFailureOf(error)))
            refuseFor(*decision);
    }

    void answer(WebAnswer result, bool keepAlive)
    {
        m_writing = true;
        m_watch.cancel();
        const bool large = m_large || result.body.size() > kLargeMemory;
        keepAlive = keepAlive && !m_shared.stopping;
        const unsigned version = m_parser ? m_parser->get().version() : 11;
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(result.status), version);
        response->set(http::field::content_type, result.contentType);
        response->body() = std::move(result.body);
        response->keep_alive(keepAlive);
        // The client keeps the connection only while it is well within this time.
        if (keepAlive)
            response->set(http::field::keep_alive,
                          "timeout=" + std::to_string(std::max<long long>(
                                           1, std::chrono::duration_cast<std::chrono::seconds>(
                                                  m_shared.limits.idleTime)
                                                  .count())));
        // A refusal for the load (the budgets, a stop) may be tried again shortly.
        if (result.status == 503)
            response->set(http::field::retry_after, "1");
        response->prepare_payload();
        m_unsent = response->body().size();
        m_shared.unsentAnswers.force(m_address, m_unsent);
        // A balancer checks the server's health twice a second: those lines would bury the
        // requests'. A failed check (a stopping server) is logged.
        const bool healthy = m_method == "GET" && m_path == "/health" && result.status == 200;
        if (!healthy)
            logLine((m_method.empty() ? std::string("-") : m_method) + " " +
                    (m_path.empty() ? std::string("-") : printable(m_path)) + " " +
                    std::to_string(result.status) + m_request.logged);
        m_request = WebRouter::Request();
        lowest().expires_after(m_shared.limits.bodyTime);
        http::async_write(m_stream, *response,
                          [self = this->shared_from_this(), response, keepAlive,
                           large](beast::error_code error, std::size_t) {
                              response->body() = std::string();
                              self->m_writing = false;
                              self->m_shared.unsentAnswers.give(self->m_address, self->m_unsent);
                              self->m_unsent = 0;
                              if (large)
                                  asio::post(self->m_shared.workers, [] { giveFreedMemoryBack(); });
                              if (error)
                                  return;
                              if (keepAlive)
                                  self->readRequest(false);
                              else
                                  self->finish();
                          });
    }

    /// Ends the connection after its last answer. What the client still sends (the rest of a
    /// refused body) is read and dropped for a moment, so that the close does not reset the
    /// connection before the client has read the answer.
    void finish()
    {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            lowest().expires_after(std::chrono::seconds(1));
            m_stream.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->lowest().close(); });
        } else {
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            lowest().expires_after(std::chrono::seconds(2));
            m_drained = 0;
            drain();
        }
    }

    void drain()
    {
        m_buffer.clear();
        m_stream.async_read_some(
            m_buffer.prepare(std::min<std::size_t>(65536, m_buffer.max_size())),
            [self = this->shared_from_this()](beast::error_code error, std::size_t got) {
                self->m_drained += got;
                if (error || self->m_drained > 16 * kLargeMemory) {
                    self->lowest().close();
                    return;
                }
                self->drain();
            });
    }

    Shared& m_shared;
    ConnectionList& m_list;
    std::function<void()> m_lastGone;
    const std::string m_address;
    Stream m_stream;
    asio::steady_timer m_watch;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_method;
    std::string m_path;
    WebRouter::Request m_request;
    bool m_keepAlive = false;
    bool m_large = false;
    bool m_waitingForHeaders = false;
    bool m_readingBody = false;
    bool m_writing = false;
    std::size_t m_drained = 0;
    std::size_t m_arriving = 0; ///< of the arriving bodies' budget
    std::size_t m_unsent = 0;   ///< of the unsent answers' budget
    std::shared_ptr<Cancellation> m_cancellation;
    std::shared_ptr<std::atomic<Clock::rep>> m_runningSince;
};

} // namespace

/// The I/O threads' contexts, one each. Reading and writing take little time next to the
/// handlers: a few threads do it all, and a connection's steps never pass from one I/O thread
/// to another (a context run by one thread needs no strand and hands nothing over).
std::vector<std::unique_ptr<asio::io_context>> ioContexts()
{
    const unsigned count = std::clamp(std::thread::hardware_concurrency() / 4, 2u, 4u);
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (unsigned i = 0; i < count; ++i)
        contexts.push_back(std::make_unique<asio::io_context>(1));
    return contexts;
}

struct HttpServer::Impl
{
    Impl(const WebRouter& router, HttpLimits limits, unsigned workerThreads)
        : shared(router, limits, workerThreads), ios(ioContexts()),
          acceptor(ios.front()->get_executor()), retry(acceptor.get_executor()),
          cutTimer(acceptor.get_executor()), endTimer(acceptor.get_executor()),
          drainTimer(acceptor.get_executor())
    {
        // Every context runs until the listener is closed and the last connection is gone:
        // none may end while a connection of it still has to be answered.
        for (const auto& io : ios)
            keepRunning.push_back(asio::make_work_guard(*io));
    }

    /// The context of the next connection, in turn (on the acceptor's context).
    asio::io_context::executor_type nextContext()
    {
        return ios[nextIo++ % ios.size()]->get_executor();
    }

    void accept()
    {
        acceptor.async_accept(nextContext(), [this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted)
                return;
            // A connection accepted as the server stops is served all the same: its request gets
            // an answer (503), never a reset.
            if (!error) {
                welcome(std::move(socket));
                if (acceptor.is_open())
                    accept();
                return;
            }
            if (!acceptor.is_open())
                return;
            // Out of descriptors, say: try again shortly rather than spin.
            retry.expires_after(std::chrono::milliseconds(50));
            retry.async_wait([this](beast::error_code waited) {
                if (!waited)
                    accept();
            });
        });
    }

    /// Takes in the connections the system accepted already, then closes the listener.
    void closeListener()
    {
        beast::error_code ignored;
        acceptor.cancel(ignored);
        retry.cancel();
        if (acceptor.is_open()) {
            acceptor.non_blocking(true, ignored);
            for (;;) {
                beast::error_code error;
                tcp::socket socket = acceptor.accept(nextContext(), error);
                if (error)
                    break;
                welcome(std::move(socket));
            }
            acceptor.close(ignored);
        }
        listenerClosed = true;
        releaseWhenDone();
    }

    /// On the acceptor's context: once the listener is closed and the last connection gone,
    /// lets every context end.
    void releaseWhenDone()
    {
        if (!listenerClosed || !connections.empty() || keepRunning.empty())
            return;
        keepRunning.clear();
        cutTimer.cancel();
        endTimer.cancel();
    }

    /// On the acceptor's context: keeps the listener a moment, then closes it; closes the silent
    /// connections; sets the stop time's end.
    void beginStop()
    {
        // A balancer learns of the stop from /health, which answers 503 from now on, within its
        // check interval, and may send new connections until then. They are still taken in for
        // that moment and their requests answered 503 unrun, which it sends elsewhere: closing
        // the listener at once resets the ones the system accepted meanwhile, with their
        // requests sent and no way to know they never ran.
        drainTimer.expires_after(std::min<std::chrono::milliseconds>(
            kListenerDrain,
            std::chrono::duration_cast<std::chrono::milliseconds>(shared.limits.stopTime / 4)));
        drainTimer.async_wait([this](beast::error_code) { closeListener(); });
        for (const auto& connection : connections.alive())
            connection->stopWhenIdle();
        // Connections still come in while the listener stays: the stop time holds for them too.
        const auto stopTime = shared.limits.stopTime;
        const auto margin =
            std::min<std::chrono::milliseconds>(std::chrono::seconds(1), stopTime / 4);
        cutTimer.expires_after(stopTime - margin);
        cutTimer.async_wait([this](beast::error_code error) {
            if (error)
                return;
            logLine("vek-webserver: the stop time of " + durationText(shared.limits.stopTime) +
                    " runs out: cancelling the requests that run, closing the rest");
            for (const auto& connection : connections.alive())
                connection->cut();
        });
        endTimer.expires_after(stopTime);
        endTimer.async_wait([this](beast::error_code error) {
            if (error)
                return;
            logLine("vek-webserver: stopped at the end of the stop time: " +
                    std::to_string(shared.cutRunning) + " running requests cancelled, " +
                    std::to_string(shared.cutUploads) + " uploads and " +
                    std::to_string(shared.cutUnsent) + " unread answers cut, " +
                    std::to_string(shared.cutOthers) + " other connections closed");
            handlersLeft = shared.running > 0;
            for (const auto& io : ios)
                io->stop();
        });
    }

    void welcome(tcp::socket socket)
    {
        beast::error_code error;
        const tcp::endpoint peer = socket.remote_endpoint(error);
        if (error)
            return;
        std::string address = peer.address().to_string();
        if (!shared.admit(address))
            return; // the socket closes as it goes
        // An answer goes out in parts (headers, body, TLS records): without this the last part
        // of each answer waits for the client's delayed acknowledgement.
        socket.set_option(tcp::no_delay(true), error);
        if (tls)
            open<TlsStream>(std::move(address), std::move(socket), *tls);
        else
            open<PlainStream>(std::move(address), std::move(socket));
    }

    /// Makes the connection, lists it for a stop and starts reading it.
    template <class Stream, class... StreamArguments>
    void open(std::string address, StreamArguments&&... streamArguments)
    {
        auto made = std::make_shared<Connection<Stream>>(
            shared, connections, [this] { lastConnectionGone(); }, std::move(address),
            std::forward<StreamArguments>(streamArguments)...);
        connections.add(made.get(), made);
        made->start();
    }

    void lastConnectionGone()
    {
        // The last connections go with the context's end after a stop cut short.
        if (ending)
            return;
        asio::post(acceptor.get_executor(), [this] { releaseWhenDone(); });
    }

    // The connections' shared parts come first: they outlive the contexts, whose end destroys
    // the handlers that still hold connections.
    Shared shared;
    ConnectionList connections;
    std::optional<asio::ssl::context> tls;
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::size_t nextIo = 0;      ///< on the acceptor's context
    bool listenerClosed = false; ///< on the acceptor's context
    tcp::acceptor acceptor;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    asio::steady_timer retry;
    asio::steady_timer cutTimer;
    asio::steady_timer endTimer;
    asio::steady_timer drainTimer;
    /// Set when the stop time ended with handlers running.
    std::atomic<bool> handlersLeft{false};
    /// Set as the server is destroyed.
    std::atomic<bool> ending{false};
};

HttpServer::HttpServer(const WebRouter& router, HttpLimits limits, unsigned workerThreads)
    : m_impl(std::make_unique<Impl>(router, limits, std::max(1u, workerThreads)))
{}

HttpServer::~HttpServer()
{
    m_impl->ending = true;
    m_impl->shared.workers.join();
}

bool HttpServer::stoppedWithHandlersRunning() const
{
    return m_impl->handlersLeft;
}

void HttpServer::useTls(const std::string& certificateFile, const std::string& keyFile)
{
    try {
        asio::ssl::context context(asio::ssl::context::tls_server);
        context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1);
        context.use_certificate_chain_file(certificateFile);
        context.use_private_key_file(keyFile, asio::ssl::context::pem);
        if (SSL_CTX_check_private_key(context.native_handle()) != 1)
            throw Exception("the key does not belong to the certificate");
        m_impl->tls.emplace(std::move(context));
    } catch (const boost::system::system_error& failure) {
        throw Exception("cannot use the certificate " + certificateFile + " with the key " +
                        keyFile + ": " + failure.what());
    }
}

int HttpServer::listen(const std::string& address, int port)
{
    // Each connection takes a descriptor: take all the system allows, not the 1024 a session
    // starts with.
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
        descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    try {
        const tcp::endpoint endpoint(asio::ip::make_address(address),
                                     static_cast<unsigned short>(port));
        m_impl->acceptor.open(endpoint.protocol());
        m_impl->acceptor.set_option(asio::socket_base::reuse_address(true));
        m_impl->acceptor.bind(endpoint);
        m_impl->acceptor.listen(asio::socket_base::max_listen_connections);
        return m_impl->acceptor.local_endpoint().port();
    } catch (const boost::system::system_error& failure) {
        throw Exception("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                        failure.code().message());
    }
}

void HttpServer::run()
{
    if (!m_impl->shared.stopping)
        asio::post(m_impl->acceptor.get_executor(), [impl = m_impl.get()] { impl->accept(); });
    auto serve = [](asio::io_context& io) {
        for (;;) {
            try {
                io.run();
                return;
            } catch (const std::exception& failure) {
                // A connection's handler that failed (out of memory, say) ends that connection
                // alone: the others go on.
                logLine(std::string("vek-webserver: ") + failure.what());
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < m_impl->ios.size(); ++i)
        threads.emplace_back(serve, std::ref(*m_impl->ios[i]));
    serve(*m_impl->ios.front());
    for (std::thread& thread : threads)
        thread.join();
    if (!m_impl->handlersLeft)
        m_impl->shared.workers.join();
}

void HttpServer::stop()
{
    Impl& impl = *m_impl;
    if (impl.shared.stopping.exchange(true))
        return;
    asio::post(impl.acceptor.get_executor(), [&impl] { impl.beginStop(); });
}

} // namespace vek::server
