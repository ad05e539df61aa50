#include "platform/core/http/HttpClient.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>

namespace vek {
namespace {

struct CurlCleanup
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct SlistCleanup
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, SlistCleanup>;

void initializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the write callback needs: where the body goes, and the handle to ask for the status
// before the first byte is kept.
struct Transfer
{
    CURL* handle = nullptr;
    std::ostream* stream = nullptr;
    std::string* text = nullptr;
    std::string statusLine;
    bool checked = false;
    bool accepted = false;
    std::size_t limit = 0; ///< the most bytes of the body kept, 0 for no limit
    std::size_t kept = 0;
    bool tooLarge = false;
};

bool successStatus(long status)
{
    return status >= 200 && status <= 299;
}

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!transfer->checked) {
        long status = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
        transfer->accepted = successStatus(status);
        transfer->checked = true;
    }
    // The body of a refused answer is dropped; the status decides the outcome afterwards.
    if (!transfer->accepted)
        return bytes;
    if (transfer->limit > 0 && bytes > transfer->limit - transfer->kept) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->kept += bytes;
    if (transfer->stream) {
        transfer->stream->write(data, static_cast<std::streamsize>(bytes));
        if (!*transfer->stream)
            return 0;
    } else {
        transfer->text->append(data, bytes);
    }
    return bytes;
}

size_t readHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        std::string_view status = line;
        while (!status.empty() && (status.back() == '\r' || status.back() == '\n'))
            status.remove_suffix(1);
        transfer->statusLine = status;
        transfer->checked = false;
    }
    return size * count;
}

struct UrlCleanup
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

/// The scheme libcurl would use for url, lower case (guessed as libcurl guesses it when the
/// address has none); empty when the address cannot be parsed, which the request then
/// reports itself.
std::string schemeOf(const std::string& url)
{
    const std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                                CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    char* part = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK || !part)
        return {};
    std::string scheme = part;
    curl_free(part);
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme;
}


// The environment variable naming a PEM file of certificate authorities that are trusted beside
// the system's own (a company's authority, one made for tests).
constexpr const char* kExtraAuthoritiesVariable = "VEK_CA_FILE";

std::string extraAuthoritiesFile()
{
    const char* path = std::getenv(kExtraAuthoritiesVariable);
    return path ? std::string(path) : std::string();
}

// Runs before each TLS handshake: adds the authorities of the file to the store libcurl has
// already filled from the system's, so that both are trusted. A file that cannot be read stops
// the request before the handshake.
CURLcode addExtraAuthorities(CURL*, void* context, void* user)
{
    const auto* path = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    if (!store || X509_STORE_load_locations(store, path->c_str(), nullptr) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

bool certificateRefused(CURLcode code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE
           || code == CURLE_SSL_ISSUER_ERROR || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value)
{
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw EHttpError(curl_easy_strerror(code), static_cast<int>(code));
}

} // namespace

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

void HttpClient::setProxy(const std::string& host, int port, const std::string& user,
                          const std::string& password)
{
    m_proxy = Proxy{host, port, user, password};
}

std::string HttpClient::encodeValue(std::string_view value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size() * 3);
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9')) {
            encoded.push_back(c);
        } else if (byte == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string HttpClient::encodeForm(const std::vector<std::string>& fields)
{
    std::string body;
    for (const std::string& line : fields) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            body += line;
            body += "=&";
            continue;
        }
        body.append(line, 0, equals + 1);
        body += encodeValue(std::string_view(line).substr(equals + 1));
        body += '&';
    }
    return body;
}

std::string HttpClient::post(const std::string& url, const std::vector<std::string>& fields)
{
    std::string text;
    perform(url, fields, nullptr, &text);
    return text;
}

void HttpClient::post(const std::string& url, const std::vector<std::string>& fields,
                      std::ostream& answer)
{
    perform(url, fields, &answer, nullptr);
}

void HttpClient::perform(const std::string& url, const std::vector<std::string>& fields,
                         std::ostream* stream, std::string* text)
{
    initializeCurlOnce();
    // The address comes from a settings file: the user name and password go to a web server
    // and never over another protocol that libcurl speaks (mail, telnet, files ...).
    const std::string scheme = schemeOf(url);
    if (!scheme.empty() && scheme != "http" && scheme != "https")
        throw EHttpError(formatMessage("The address's scheme \"%s\" is not allowed: use http or "
                                       "https",
                                       {scheme}),
                         CURLE_UNSUPPORTED_PROTOCOL);
    CurlHandle handle(curl_easy_init());
    if (!handle)
        throw EHttpError(curl_easy_strerror(CURLE_FAILED_INIT), CURLE_FAILED_INIT);
    CURL* curl = handle.get();

    const std::string body = encodeForm(fields);
    CurlList headers(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    if (!headers)
        throw EHttpError(curl_easy_strerror(CURLE_OUT_OF_MEMORY), CURLE_OUT_OF_MEMORY);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer{curl, stream, text, {}, false, false, m_answerLimit, 0, false};

    setOption(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    setOption(curl, CURLOPT_URL, url.c_str());
    setOption(curl, CURLOPT_NOSIGNAL, 1L);
    setOption(curl, CURLOPT_POST, 1L);
    setOption(curl, CURLOPT_POSTFIELDS, body.c_str());
    setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    setOption(curl, CURLOPT_HTTPHEADER, headers.get());
    setOption(curl, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string authorities = extraAuthoritiesFile();
    if (!authorities.empty()) {
        setOption(curl, CURLOPT_SSL_CTX_FUNCTION, &addExtraAuthorities);
        setOption(curl, CURLOPT_SSL_CTX_DATA, &authorities);
    }
    setOption(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    setOption(curl, CURLOPT_WRITEDATA, &transfer);
    setOption(curl, CURLOPT_HEADERFUNCTION, &readHeader);
    setOption(curl, CURLOPT_HEADERDATA, &transfer);
    if (m_connectTimeoutMs > 0)
        setOption(curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    if (m_timeoutMs > 0)
        setOption(curl, CURLOPT_TIMEOUT_MS, m_timeoutMs);
    if (m_answerLimit > 0) // an announced length past the limit ends the request at once
        setOption(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_answerLimit));
    if (m_stallSeconds > 0) {
        setOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        setOption(curl, CURLOPT_LOW_SPEED_TIME, m_stallSeconds);
    }
    // Always set: an empty proxy turns off the proxy variables of the environment.
    setOption(curl, CURLOPT_PROXY, m_proxy.host.c_str());
    if (!m_proxy.host.empty()) {
        setOption(curl, CURLOPT_PROXYPORT, static_cast<long>(m_proxy.port));
        setOption(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (!m_proxy.user.empty()) {
            setOption(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            setOption(curl, CURLOPT_PROXYUSERNAME, m_proxy.user.c_str());
            setOption(curl, CURLOPT_PROXYPASSWORD, m_proxy.password.c_str());
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.tooLarge || (code == CURLE_FILESIZE_EXCEEDED && m_answerLimit > 0))
        throw EHttpError(answerLimitText(m_answerLimit), static_cast<int>(code), status);
    if (code != CURLE_OK) {
        std::string message = curl_easy_strerror(code);
        if (errorBuffer[0] != '\0')
            message += std::string(": ") + errorBuffer;
        if (code == CURLE_SSL_CACERT_BADFILE && !authorities.empty()) {
            message += "; the certificate authorities of " +
                       std::string(kExtraAuthoritiesVariable) + " (" + authorities +
                       ") cannot be read, so nothing was sent";
        } else if (certificateRefused(code)) {
            message += "; the server's certificate was not accepted, so nothing was sent (it "
                       "must be valid, for this host name and issued by an authority of the "
                       "system or of the file named by " +
                       std::string(kExtraAuthoritiesVariable) + ")";
        }
        throw EHttpError(message, static_cast<int>(code), status);
    }
    if (!successStatus(status)) {
        const std::string message = transfer.statusLine.empty()
                                        ? "HTTP status " + std::to_string(status)
                                        : transfer.statusLine;
        throw EHttpError(message, 0, status);
    }
}

} // namespace vek
