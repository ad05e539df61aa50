#pragma once

#include "server/HttpServer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::server {

class WebRouter;

/// What the server knows of a request once its headers are in.
struct RequestHead
{
    std::string_view method;
    std::string_view target;
    /// Header fields in all, repeated names counted each time.
    std::size_t fieldCount = 0;
    bool hasOrigin = false;
    bool keepAlive = false;
    std::optional<std::uint64_t> contentLength;
    std::optional<std::string_view> contentType;
    /// The Expect field's value; empty without one.
    std::string_view expect;
};

/// What to do with a request after its headers.
struct GateDecision
{
    enum class Kind {
        Refuse, ///< answer status with text and close the connection
        Answer, ///< answer status with text here, keeping the connection when keepAlive
        Read,   ///< read the body (after "100 Continue" when sendContinue) for the handler
    };
    Kind kind = Kind::Refuse;
    int status = 0;
    std::string text;
    bool keepAlive = false;
    bool sendContinue = false;
};

/// How reading a request's headers or body failed, as the connection tells it.
enum class ReadFailure {
    HeadersTooLarge, ///< the request line and headers past the limit
    BodyTooLarge,    ///< the body past the limit, announced or as it came
    TimedOut,        ///< the stream closed the socket at its time-out
    Closed,          ///< the client closed or reset the connection
    Unreadable,      ///< anything else: not HTTP as the server reads it
};

/// The decision on a request that could not be read: a refusal (431, 413 or 400) that closes
/// the connection, or none when nothing can be answered (the socket is gone).
std::optional<GateDecision> decideReadFailure(ReadFailure failure);

/// What a request's body takes of the arriving bodies' budget from its headers to its end: its
/// announced length (nothing when it came whole with the headers, buffered bytes), or the
/// body limit when it is chunked. A small body (at most 64 KiB, no more than the connection's
/// buffer, which every connection has) is counted but never refused, so that uploads that
/// stall cannot keep out the look-ups.
struct BodyCharge
{
    std::size_t bytes = 0;
    bool refusable = false;
};
BodyCharge bodyCharge(std::optional<std::uint64_t> contentLength, std::size_t buffered,
                      const HttpLimits& limits);

/// The budgets a new request may find full.
enum class FullBudget {
    UnsentAnswers,
    ArrivingBodies,
};

/// The refusal of a request whose budget is full: 503, tried again shortly (Retry-After).
GateDecision budgetRefusal(FullBudget full);

/// The target's path: the part before any "?".
std::string_view requestPath(std::string_view target);

/// The decision on a request's headers, in this order: more fields than the limit (431), an
/// Origin field (403: a web page made a browser send it), GET /health (200 "ok", or 503
/// "stopping" once the server stops), any other request once the server stops (503: it is not
/// run, so a balancer may send it elsewhere), no POST to one of the router's actions (404), an announced
/// body past the limit (413), a content type other than a form (415); else its body is read.
GateDecision decideRequest(const RequestHead& head, const HttpLimits& limits, bool stopping,
                           const WebRouter& router);

} // namespace vek::server
