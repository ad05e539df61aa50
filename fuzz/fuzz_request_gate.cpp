// A request's bytes as the web server takes them: Beast's parser under the server's header and
// body limits (small here, so that the fuzzer reaches them), the decision on the headers, then
// the body to the form reader. Whatever the bytes, the decision holds to its rules: only a POST
// to an action within the limits and with a form's content type is read, only GET /health is
// answered at once, and every refusal is one of the statuses the rules name for its cause.
#include "server/Cancellation.h"
#include "server/RequestGate.h"
#include "server/WebRouter.h"

// Boost 1.74's asio uses std::exchange without including its header.
#include <utility>

#include <boost/beast/http.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using vek::server::GateDecision;

std::string_view view(beast::string_view text)
{
    return {text.data(), text.size()};
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

const vek::server::WebRouter& router()
{
    static const vek::server::WebRouter made = [] {
        vek::server::WebRouter r;
        const auto nothing = [](const vek::server::FormFields&, vek::server::Cancellation&) {
            return vek::server::WebAnswer{};
        };
        r.add("sql", nothing);
        r.add("login", nothing);
        return r;
    }();
    return made;
}

// Feeds rest to the parser until it wants more than there is, fails or reaches until.
bool feed(http::request_parser<http::string_body>& parser, std::string_view& rest, bool header)
{
    while (!(header ? parser.is_header_done() : parser.is_done())) {
        beast::error_code error;
        const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), error);
        rest.remove_prefix(used);
        if (error || used == 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vek::server::HttpLimits limits;
    limits.headerCount = 8;
    limits.headerBytes = 1024;
    limits.bodyBytes = 256;
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.headerBytes));
    parser.body_limit(limits.bodyBytes);
    parser.eager(false);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    if (!feed(parser, rest, true))
        return 0;

    const auto& request = parser.get();
    vek::server::RequestHead head;
    head.method = view(request.method_string());
    head.target = view(request.target());
    head.fieldCount = static_cast<std::size_t>(std::distance(request.begin(), request.end()));
    head.hasOrigin = request.find(http::field::origin) != request.end();
    head.keepAlive = request.keep_alive();
    if (const auto length = parser.content_length())
        head.contentLength = *length;
    if (const auto type = request.find(http::field::content_type); type != request.end())
        head.contentType = view(type->value());
    head.expect = view(request[http::field::expect]);
    const bool stopping = size % 2 == 1;
    const GateDecision decision = vek::server::decideRequest(head, limits, stopping, router());

    const std::string path(vek::server::requestPath(head.target));
    const bool withinLimits = head.fieldCount <= limits.headerCount &&
                              (!head.contentLength || *head.contentLength <= limits.bodyBytes);
    switch (decision.kind) {
    case GateDecision::Kind::Read:
        if (stopping || head.method != "POST" || !router().serves(path) || head.hasOrigin ||
            !withinLimits ||
            (head.contentType &&
             !startsWithNoCase(*head.contentType, "application/x-www-form-urlencoded")))
            std::abort();
        break;
    case GateDecision::Kind::Answer:
        if (head.method != "GET" || path != "/health" || head.hasOrigin ||
            head.fieldCount > limits.headerCount || decision.status != (stopping ? 503 : 200) ||
            (decision.keepAlive && (stopping || !head.keepAlive)))
            std::abort();
        return 0;
    case GateDecision::Kind::Refuse: {
        const int status = decision.status;
        const bool known =
            (status == 431 && head.fieldCount > limits.headerCount) ||
            (status == 403 && head.hasOrigin) || (status == 503 && stopping) || status == 404 ||
            (status == 413 && head.contentLength && *head.contentLength > limits.bodyBytes) ||
            (status == 415 && head.contentType);
        if (!known || decision.text.empty() || decision.keepAlive)
            std::abort();
        return 0;
    }
    }

    parser.eager(true);
    if (!feed(parser, rest, false))
        return 0;
    std::string body = std::move(parser.get().body());
    if (body.size() > limits.bodyBytes)
        std::abort();
    const auto fields = vek::server::parseFormBody(body);
    if (!fields && body.find('\0') == std::string::npos && body.find("%00") == std::string::npos)
        std::abort();
    return 0;
}
