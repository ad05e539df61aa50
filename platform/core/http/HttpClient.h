#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

/// A blocking HTTP client for form-encoded POST requests, on libcurl (Linux) or on WinHTTP
/// (Windows), the same behaviour on both. One client serves one request at a time on the
/// calling thread. It keeps its transfer handle (libcurl's, or a WinHTTP session) for all its
/// requests, and with it the connection and the TLS session: the next request to the same
/// server goes over the same connection while the server keeps it open (and is not older than
/// the idle time the server announces, less two seconds), and a new connection resumes the TLS
/// session. A kept connection found closed is replaced by a new one without a failure as long
/// as nothing of the request's body has been sent on it; once some has, the request is never
/// sent again (the server may have run it) and fails. Only http and https addresses are used;
/// redirects are never followed; TLS certificates and host names are verified against the
/// system's certificate authorities and, when the environment variable VEK_CA_FILE names a PEM
/// file, its authorities too (read at the client's first TLS connection; a change of the
/// variable drops the kept connections). A refused certificate ends the request before anything
/// is sent (on WinHTTP, whose handshake goes with the headers: before its body, which holds the
/// credentials and the statement). Proxy variables and settings of the system never apply: a proxy
/// is used only when setProxy names one. Failures are EHttpError with libcurl's code numbers
/// (CURLcode) on both builds.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Sends the following requests through the HTTP proxy host:port, with basic
    /// authentication when user is not empty. An empty host means no proxy.
    void setProxy(const std::string& host, int port, const std::string& user,
                  const std::string& password);

    /// Limits for establishing a connection and for the whole request; zero keeps the default
    /// (300 seconds to connect, no overall limit).
    void setConnectTimeout(std::chrono::milliseconds limit) { m_connectTimeout = limit; }
    void setTimeout(std::chrono::milliseconds limit) { m_timeout = limit; }
    /// Aborts a request (EHttpError) once no byte has moved for that long, waiting for the
    /// answer included; counted in whole seconds, a part of a second as a whole one. Zero (the
    /// default) waits for ever.
    void setStallTimeout(std::chrono::milliseconds limit) { m_stallTimeout = limit; }
    /// The most bytes an answer's body may hold; past it the request ends with EHttpError
    /// "The answer is larger than the limit of N MB allows" and nothing more is kept. 0 (the
    /// default) for no limit.
    void setAnswerLimit(std::size_t bytes) { m_answerLimit = bytes; }

    /// How many connections the requests of this client have opened so far (a request over
    /// a kept connection opens none).
    std::size_t connectionsOpened() const { return m_connectionsOpened; }

    /// POSTs the fields ("name=value" lines) form-encoded to url and returns the answer's body
    /// as bytes. Throws EHttpError when url names another scheme than http or https (nothing is
    /// sent then), when no answer arrives, and when the status is outside 200-299 (a redirect
    /// included).
    std::string post(const std::string& url, const std::vector<std::string>& fields);

    /// As post, writing the body into answer. Nothing is written when the status is refused.
    void post(const std::string& url, const std::vector<std::string>& fields, std::ostream& answer);

    /// The request body of fields: each line written "name=value&" with the value encoded by
    /// encodeValue, the name and the first "=" as they stand. A line without "=" is a name with
    /// an empty value.
    static std::string encodeForm(const std::vector<std::string>& fields);

    /// A space becomes "+", ASCII letters and digits stay, every other byte becomes "%XX" with
    /// two uppercase hexadecimal digits.
    static std::string encodeValue(std::string_view value);

private:
    struct Proxy
    {
        std::string host;
        int port = 0;
        std::string user;
        std::string password;
    };

    struct Handle;

    void perform(const std::string& url, const std::vector<std::string>& fields,
                 std::ostream* stream, std::string* text);

    std::unique_ptr<Handle> m_handle;
    Proxy m_proxy;
    std::chrono::milliseconds m_connectTimeout{0};
    std::chrono::milliseconds m_timeout{0};
    std::chrono::milliseconds m_stallTimeout{0};
    std::size_t m_answerLimit = 0;
    std::size_t m_connectionsOpened = 0;
};

} // namespace vek
