#pragma once

#include "support/LocalHttpServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace vek::test {

/// What the faulty server does to the next answers.
enum class WebFault {
    None,           ///< passes the reference server's answer on
    CloseMidAnswer, ///< announces the whole answer, sends half of it and closes the connection
    Delay,          ///< waits delaySeconds before it answers
    TruncatedZlib,  ///< the compressed answer cut in the middle
    CorruptZlib,    ///< the compressed answer with bytes of its deflate data changed
    Garbage,        ///< bytes that are no data packet
    Status500,      ///< an internal server error
    Redirect,       ///< a redirect to the reference server
    MillionRows,    ///< the answer's packet with its row repeated to 1,000,000 rows
};

/// A loopback web server in front of the reference server (vek-webserver): each request goes
/// on to it, and its answer comes back changed as the fault of the moment says.
class FaultyWebServer
{
public:
    /// transform makes the MillionRows answer from the reference server's one.
    FaultyWebServer(int upstreamPort, std::function<std::string(const std::string&)> millionRows)
        : m_upstreamPort(upstreamPort), m_millionRows(std::move(millionRows))
    {
        m_http.server().Post(".*",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 answer(request, response);
                             });
        m_http.start();
    }

    FaultyWebServer(const FaultyWebServer&) = delete;
    FaultyWebServer& operator=(const FaultyWebServer&) = delete;

    void setFault(WebFault fault) { m_fault = fault; }
    void setDelaySeconds(int seconds) { m_delaySeconds = seconds; }
    std::string url() const { return m_http.url(); }
    int requests() const { return m_requests; }

private:
    void answer(const httplib::Request& request, httplib::Response& response)
    {
        ++m_requests;
        const WebFault fault = m_fault;
        if (fault == WebFault::Status500) {
            response.status = 500;
            response.set_content("internal error", "text/plain");
            return;
        }
        if (fault == WebFault::Redirect) {
            response.status = 302;
            response.set_header("Location", "http://127.0.0.1:" + std::to_string(m_upstreamPort) +
                                                request.path);
            return;
        }
        if (fault == WebFault::Garbage) {
            response.set_content(std::string("\x7F\x01garbage, no packet\r\n\xFF\xFE", 24),
                                 "application/octet-stream");
            return;
        }
        httplib::Client upstream("127.0.0.1", m_upstreamPort);
        upstream.set_read_timeout(60, 0);
        const auto passed =
            upstream.Post(request.path, request.body, "application/x-www-form-urlencoded");
        if (!passed) {
            response.status = 502;
            return;
        }
        std::string body = passed->body;
        switch (fault) {
        case WebFault::Delay:
            std::this_thread::sleep_for(std::chrono::seconds(m_delaySeconds));
            break;
        case WebFault::TruncatedZlib:
            body.resize(body.size() / 2);
            break;
        case WebFault::CorruptZlib:
            for (std::size_t i = 2; i < body.size() && i < 12; ++i)
                body[i] = static_cast<char>(body[i] ^ 0x5A);
            break;
        case WebFault::MillionRows:
            body = m_millionRows(body);
            break;
        case WebFault::CloseMidAnswer: {
            const std::string whole = body;
            response.set_content_provider(whole.size(), "application/octet-stream",
                                          [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0)
                                                  sink.write(whole.data(), whole.size() / 2);
                                              return offset == 0;
                                          });
            return;
        }
        default:
            break;
        }
        response.status = passed->status;
        response.set_content(body, passed->get_header_value("Content-Type"));
    }

    int m_upstreamPort;
    std::function<std::string(const std::string&)> m_millionRows;
    std::atomic<WebFault> m_fault{WebFault::None};
    std::atomic<int> m_delaySeconds{3};
    std::atomic<int> m_requests{0};
    // Last: it stops and joins its thread before the members its handler uses go.
    LocalHttpServer m_http;
};

} // namespace vek::test
