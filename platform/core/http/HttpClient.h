#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

/// A blocking HTTP client on libcurl for form-encoded POST requests. One client serves one
/// request at a time on the calling thread. Only http and https addresses are used; redirects
/// are never followed; TLS certificates and host names are verified against the system's
/// certificate authorities and, when the environment variable VEK_CA_FILE names a PEM file, its
/// authorities too. A refused certificate ends the request before anything is sent. Proxy
/// variables of the environment never apply: a proxy is used only when setProxy names one.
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

    /// Limits in milliseconds for establishing the connection and for the whole request;
    /// 0 keeps libcurl's default (no overall limit).
    void setConnectTimeout(long milliseconds) { m_connectTimeoutMs = milliseconds; }
    void setTimeout(long milliseconds) { m_timeoutMs = milliseconds; }
    /// Aborts a request (EHttpError) once no byte has moved for that many seconds, waiting for
    /// the answer included; 0 (the default) waits for ever.
    void setStallTimeout(long seconds) { m_stallSeconds = seconds; }
    /// The most bytes an answer's body may hold; past it the request ends with EHttpError
    /// "The answer is larger than the limit of N MB allows" and nothing more is kept. 0 (the
    /// default) for no limit.
    void setAnswerLimit(std::size_t bytes) { m_answerLimit = bytes; }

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

    void perform(const std::string& url, const std::vector<std::string>& fields,
                 std::ostream* stream, std::string* text);

    Proxy m_proxy;
    long m_connectTimeoutMs = 0;
    long m_timeoutMs = 0;
    long m_stallSeconds = 0;
    std::size_t m_answerLimit = 0;
};

} // namespace vek
