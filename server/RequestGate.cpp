/*
 * Turns what is known of a request into a decision value, without touching a socket: the functions
 * here hold no state and read only their arguments. A request that could not be read goes through
 * decideReadFailure, one with complete headers through decideRequest, and bodyCharge and
 * budgetRefusal cover the memory budgets. Refusals are built by one helper, so they share the same
 * closing behaviour.
 */
#include "server/RequestGate.h"

#include "server/WebRouter.h"

#include <algorithm>
#include <cctype>

namespace vek::server {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size test must come first: std::equal is given no end for text and would read past a
    // shorter one. An absent Expect value, being empty, therefore simply does not match.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // tolower is undefined for negative values, which a plain char above 127 can be,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

GateDecision refusal(int status, std::string text)
{
    // keepAlive and sendContinue keep their false defaults.
    return {GateDecision::Kind::Refuse, status, std::move(text)};
}

GateDecision bodyTooLarge()
{
    return refusal(413, "the request's body is larger than the limit allows");
}

} // namespace

BodyCharge bodyCharge(std::optional<std::uint64_t> contentLength, std::size_t buffered,
                      const HttpLimits& limits)
{
    constexpr std::size_t kSmallBody = 64 * 1024;
    // With 100000 bytes announced and 4096 buffered, the charge is the full 100000 and refusable;
    // with all 100000 buffered it is 0.
    const std::size_t bytes =
        contentLength ? (buffered >= *contentLength ? 0 : static_cast<std::size_t>(*contentLength))
                      : limits.bodyBytes;
    return {bytes, bytes > kSmallBody};
}

GateDecision budgetRefusal(FullBudget full)
{
    if (full == FullBudget::UnsentAnswers)
        return refusal(503, "the answers not yet sent take all the server allows");
    return refusal(503, "the request bodies arriving take all the server allows");
}

std::optional<GateDecision> decideReadFailure(ReadFailure failure)
{
    switch (failure) {
    case ReadFailure::HeadersTooLarge:
        return refusal(431, "the request's headers are larger than the limit allows");
    case ReadFailure::BodyTooLarge:
        return bodyTooLarge();
    case ReadFailure::Unreadable:
        return refusal(400, "the request cannot be read");
    case ReadFailure::TimedOut:
    case ReadFailure::Closed:
        break;
    }
    return std::nullopt;
}

std::string_view requestPath(std::string_view target)
{
    return target.substr(0, target.find('?'));
}

GateDecision decideRequest(const RequestHead& head, const HttpLimits& limits, bool stopping,
                           const WebRouter& router)
{
    if (head.fieldCount > limits.headerCount)
        return refusal(431, "the request has more header fields than the limit allows");
    const std::string path(requestPath(head.target));
    // Browsers name the page that sent a request in Origin; the module's client never does.
    // Without this check any web page the user opens could post requests to a server on
    // the user's own machine.
    if (head.hasOrigin)
        return refusal(403, "requests from web pages are refused");
    if (head.method == "GET" && path == "/health") {
        // Health is answered ahead of the general stopping refusal, so a probe gets its own text;
        // the connection is then not kept.
        if (stopping)
            return {GateDecision::Kind::Answer, 503, "stopping\n", false};
        return {GateDecision::Kind::Answer, 200, "ok\n", head.keepAlive};
    }
    // Not run: a balancer may send it to another server.
    if (stopping)
        return refusal(503, "the server is stopping");
    if (head.method != "POST" || !router.serves(path))
        return refusal(404, "not found");
    // A chunked body has no length to test here and passes on to the reading.
    if (head.contentLength && *head.contentLength > limits.bodyBytes)
        return bodyTooLarge();
    // A missing content type is accepted; parameters after the type, such as a charset, pass
    // because only the prefix is compared.
    if (head.contentType &&
        !startsWithNoCase(*head.contentType, "application/x-www-form-urlencoded"))
        return refusal(415, "the request's body is not a form");
    GateDecision read;
    read.kind = GateDecision::Kind::Read;
    read.sendContinue = startsWithNoCase(head.expect, "100-continue");
    return read;
}

} // namespace vek::server
