#include "server/WebRouter.h"

#include <httplib.h>

#include <cstdio>
#include <exception>

namespace vek::server {
namespace {

// Control bytes in logged values would let a request forge log lines.
std::string printable(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    return out;
}

std::map<std::string, std::string> fieldsOf(const httplib::Request& request)
{
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : request.params)
        values.emplace(name, value);
    return values;
}

} // namespace

std::string FormFields::value(const std::string& name) const
{
    const auto where = m_values.find(name);
    return where == m_values.end() ? std::string() : where->second;
}

void WebRouter::add(const std::string& action, Handler handler)
{
    m_handlers[action] = std::move(handler);
}

void WebRouter::install(httplib::Server& server) const
{
    for (const auto& [action, handler] : m_handlers) {
        server.Post("/.+/" + action, [handler](const httplib::Request& request,
                                                httplib::Response& response) {
            const WebAnswer answer = handler(FormFields(fieldsOf(request)));
            response.status = answer.status;
            response.set_content(answer.body, answer.contentType.c_str());
        });
    }
    // Browsers name the page that sent a request in Origin; the module's client never does.
    // Without this check any web page the user opens could post statements to a server on
    // the user's own machine.
    server.set_pre_routing_handler([](const httplib::Request& request,
                                      httplib::Response& response) {
        if (!request.has_header("Origin"))
            return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("requests from web pages are refused", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    const std::vector<std::string> logged = m_loggedFields;
    server.set_logger([logged](const httplib::Request& request, const httplib::Response& response) {
        std::string line = request.method + " " + printable(request.path) + " "
                           + std::to_string(response.status);
        for (const std::string& name : logged) {
            const auto where = request.params.find(name);
            if (where != request.params.end())
                line += " " + name + "=" + printable(where->second);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            response.status = 500;
            response.set_content("internal error", "text/plain");
        });
}

} // namespace vek::server
