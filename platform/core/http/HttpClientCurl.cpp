// The HTTP client on libcurl: the implementation of the Linux build. libcurl (and the OpenSSL
// it uses) is loaded at the first request rather than by the program's start: a program that
// never looks anything up over the web does not load its thirty libraries.
#include "platform/core/http/HttpClient.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SharedLibrary.h"
#include "platform/core/base/SizeLimit.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <type_traits>
#include <vector>

namespace vek {
namespace {

// The libraries loaded at the first request, by the names of their Debian packages' files:
// libcurl (libcurl4, the OpenSSL build), and the OpenSSL libraries it uses, whose certificate
// store the client fills itself.
constexpr const char* kCurlLibrary = "libcurl.so.4";
constexpr const char* kCryptoLibrary = "libcrypto.so.3";
constexpr const char* kSslLibrary = "libssl.so.3";

// The routines of libcurl and OpenSSL that the client calls, looked up once, each through a
// pointer of its declaration's type.
struct CurlRoutines
{
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_free) free;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_set) url_set;
    decltype(&::X509_STORE_new) X509_STORE_new;
    decltype(&::X509_STORE_free) X509_STORE_free;
    decltype(&::X509_STORE_set_flags) X509_STORE_set_flags;
    decltype(&::X509_STORE_load_locations) X509_STORE_load_locations;
    decltype(&::SSL_CTX_set1_cert_store) SSL_CTX_set1_cert_store;
};

// Loads the three libraries and looks up every routine; throws EHttpError naming the library
// that cannot be loaded, or the library and the routines it lacks, and what to install. The
// libraries stay loaded until the process ends once every routine is found.
const CurlRoutines* loadCurlRoutines()
{
    constexpr const char* kInstall = "; install libcurl (the Debian package libcurl4)";
    std::vector<std::unique_ptr<SharedLibrary>> libraries;
    const auto load = [&libraries, kInstall](const char* name) -> SharedLibrary& {
        auto library = std::make_unique<SharedLibrary>(SharedLibrary::load(name));
        if (!library->isLoaded())
            throw EHttpError(std::string("The HTTP library ") + name + " cannot be loaded (" +
                                 library->error() + ")" + kInstall,
                             CURLE_FAILED_INIT);
        libraries.push_back(std::move(library));
        return *libraries.back();
    };
    auto routines = std::make_unique<CurlRoutines>();
    std::string missing;
    const char* lacking = nullptr; // the library named last in missing
    const auto lookUp = [&](SharedLibrary& library, const char* libraryName, const char* name,
                            auto& routine) {
        routine =
            reinterpret_cast<std::remove_reference_t<decltype(routine)>>(library.routine(name));
        if (routine)
            return;
        if (lacking != libraryName)
            missing += std::string(missing.empty() ? "" : "; ") + libraryName + " lacks ";
        else
            missing += ", ";
        missing += name;
        lacking = libraryName;
    };
    SharedLibrary& curl = load(kCurlLibrary);
    SharedLibrary& crypto = load(kCryptoLibrary);
    SharedLibrary& ssl = load(kSslLibrary);
    lookUp(curl, kCurlLibrary, "curl_global_init", routines->global_init);
    lookUp(curl, kCurlLibrary, "curl_easy_init", routines->easy_init);
    lookUp(curl, kCurlLibrary, "curl_easy_cleanup", routines->easy_cleanup);
    lookUp(curl, kCurlLibrary, "curl_easy_setopt", routines->easy_setopt);
    lookUp(curl, kCurlLibrary, "curl_easy_getinfo", routines->easy_getinfo);
    lookUp(curl, kCurlLibrary, "curl_easy_perform", routines->easy_perform);
    lookUp(curl, kCurlLibrary, "curl_easy_strerror", routines->easy_strerror);
    lookUp(curl, kCurlLibrary, "curl_free", routines->free);
    lookUp(curl, kCurlLibrary, "curl_slist_append", routines->slist_append);
    lookUp(curl, kCurlLibrary, "curl_slist_free_all", routines->slist_free_all);
    lookUp(curl, kCurlLibrary, "curl_url", routines->url);
    lookUp(curl, kCurlLibrary, "curl_url_cleanup", routines->url_cleanup);
    lookUp(curl, kCurlLibrary, "curl_url_get", routines->url_get);
    lookUp(curl, kCurlLibrary, "curl_url_set", routines->url_set);
    lookUp(crypto, kCryptoLibrary, "X509_STORE_new", routines->X509_STORE_new);
    lookUp(crypto, kCryptoLibrary, "X509_STORE_free", routines->X509_STORE_free);
    lookUp(crypto, kCryptoLibrary, "X509_STORE_set_flags", routines->X509_STORE_set_flags);
    lookUp(crypto, kCryptoLibrary, "X509_STORE_load_locations",
           routines->X509_STORE_load_locations);
    lookUp(ssl, kSslLibrary, "SSL_CTX_set1_cert_store", routines->SSL_CTX_set1_cert_store);
    if (!missing.empty())
        throw EHttpError(
            "The HTTP library does not have the routines the client calls: " + missing + kInstall,
            CURLE_FAILED_INIT);
    // Kept loaded until the process ends, as the routines are (called under loadedCurl's lock).
    // Never destroyed: no library is unloaded while the process may still call it.
    static auto* const kept = new std::vector<std::unique_ptr<SharedLibrary>>();
    for (std::unique_ptr<SharedLibrary>& library : libraries)
        kept->push_back(std::move(library));
    return routines.release();
}

// The process's routines: loaded at the first call, kept until the process ends. Until a load
// succeeds each call tries again (a library installed meanwhile is then found).
const CurlRoutines& loadedCurl()
{
    static std::atomic<const CurlRoutines*> loaded{nullptr};
    static std::mutex loading;
    if (const CurlRoutines* routines = loaded.load(std::memory_order_acquire))
        return *routines;
    const std::lock_guard<std::mutex> lock(loading);
    if (const CurlRoutines* routines = loaded.load(std::memory_order_acquire))
        return *routines;
    const CurlRoutines* routines = loadCurlRoutines();
    loaded.store(routines, std::memory_order_release);
    return *routines;
}

// The routines once loaded: every caller below runs after perform has loaded them.
const CurlRoutines& libcurl()
{
    return loadedCurl();
}

struct CurlCleanup
{
    void operator()(CURL* handle) const { libcurl().easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct SlistCleanup
{
    void operator()(curl_slist* list) const { libcurl().slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, SlistCleanup>;

// Loads libcurl and OpenSSL (throws EHttpError when one is missing) and initializes libcurl,
// once.
void initializeCurlOnce()
{
    static std::once_flag once;
    const CurlRoutines& routines = loadedCurl();
    std::call_once(once, [&routines] { routines.global_init(CURL_GLOBAL_DEFAULT); });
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
    /// The idle time after which the server closes the connection, as its Keep-Alive header
    /// announces it in seconds; -1 when it announces none.
    long serverIdleSeconds = -1;
};

// The request body as libcurl reads it, and what became of it: how much libcurl has taken
// (from then on it may be on its way to the server), how many times libcurl began to send the
// request, and whether sending it again was refused.
struct Upload
{
    std::string_view body;
    std::size_t handed = 0;
    int attempts = 0;
    bool resendRefused = false;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const std::size_t bytes = std::min(size * count, upload->body.size() - upload->handed);
    std::memcpy(buffer, upload->body.data() + upload->handed, bytes);
    upload->handed += bytes;
    return bytes;
}

// libcurl rewinds the body to send the request again on a new connection when a kept
// connection closed before any byte of the answer came. Once any of the body has gone out the
// server may have received the whole request and run it, so the request is not sent twice.
int rewindBody(void* user, curl_off_t offset, int origin)
{
    auto* upload = static_cast<Upload*>(user);
    if (upload->handed > 0) {
        upload->resendRefused = true;
        return CURL_SEEKFUNC_CANTSEEK;
    }
    return offset == 0 && origin == SEEK_SET ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
}

// Runs each time libcurl is about to send the request, on a kept or a new connection. A
// second attempt after some of the body was taken is refused here too, for the retries that
// libcurl makes without rewinding.
int beforeRequest(void* user, char*, char*, int, int)
{
    auto* upload = static_cast<Upload*>(user);
    if (++upload->attempts > 1 && upload->handed > 0) {
        upload->resendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

long wholeSecondsUp(std::chrono::milliseconds limit)
{
    return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(limit).count());
}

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
        libcurl().easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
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

// The timeout of a "Keep-Alive: timeout=N, max=M" header line; -1 for any other line.
long keepAliveTimeout(std::string_view line)
{
    constexpr std::string_view kName = "keep-alive:";
    if (line.size() < kName.size())
        return -1;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        const char c = line[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kName[i])
            return -1;
    }
    const std::size_t at = line.find("timeout=");
    if (at == std::string_view::npos)
        return -1;
    long seconds = 0;
    const char* digits = line.data() + at + 8;
    const auto parsed = std::from_chars(digits, line.data() + line.size(), seconds);
    return parsed.ec == std::errc() && parsed.ptr != digits ? seconds : -1;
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
        transfer->serverIdleSeconds = -1;
    } else if (const long seconds = keepAliveTimeout(line); seconds >= 0) {
        transfer->serverIdleSeconds = seconds;
    }
    return size * count;
}

struct UrlCleanup
{
    void operator()(CURLU* url) const { libcurl().url_cleanup(url); }
};

/// The scheme libcurl would use for url, lower case (guessed as libcurl guesses it when the
/// address has none); empty when the address cannot be parsed, which the request then
/// reports itself.
std::string parsedScheme(const std::string& url)
{
    const std::unique_ptr<CURLU, UrlCleanup> parsed(libcurl().url());
    if (!parsed || libcurl().url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    char* part = nullptr;
    if (libcurl().url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK || !part)
        return {};
    std::string scheme = part;
    libcurl().free(part);
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme;
}

/// parsedScheme(url), remembered for the last address of the thread: a client posts to the same
/// address again and again, and parsing it costs more than setting its options.
const std::string& schemeOf(const std::string& url)
{
    thread_local std::string lastUrl;
    thread_local std::string lastScheme;
    thread_local bool known = false;
    if (!known || url != lastUrl) {
        lastScheme = parsedScheme(url);
        lastUrl = url;
        known = true;
    }
    return lastScheme;
}

// The environment variable naming a PEM file of certificate authorities that are trusted beside
// the system's own (a company's authority, one made for tests).
constexpr const char* kExtraAuthoritiesVariable = "VEK_CA_FILE";

std::string extraAuthoritiesFile()
{
    const char* path = std::getenv(kExtraAuthoritiesVariable);
    return path ? std::string(path) : std::string();
}

struct StoreFree
{
    void operator()(X509_STORE* store) const { libcurl().X509_STORE_free(store); }
};
using CertificateStore = std::unique_ptr<X509_STORE, StoreFree>;

// The certificate authorities a client's connections trust: the system's, where libcurl looks
// for them, and those of the extra file. Read once, at the first TLS connection, and shared by
// the following ones, so that a new connection does not read the system's bundle again.
struct Authorities
{
    std::string systemFile;
    std::string systemFolder;
    std::string extraFile;
    CertificateStore store;
    bool extraUnreadable = false;
};

// Runs before each TLS handshake: gives the connection the client's store of authorities (read
// now the first time). A file that cannot be read stops the request before the handshake.
CURLcode useAuthorities(CURL*, void* context, void* user)
{
    auto* authorities = static_cast<Authorities*>(user);
    if (!authorities->store) {
        authorities->extraUnreadable = false;
        CertificateStore store(libcurl().X509_STORE_new());
        if (!store)
            return CURLE_OUT_OF_MEMORY;
        // As libcurl sets up its own store.
        libcurl().X509_STORE_set_flags(store.get(),
                                       X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        const char* file =
            authorities->systemFile.empty() ? nullptr : authorities->systemFile.c_str();
        const char* folder =
            authorities->systemFolder.empty() ? nullptr : authorities->systemFolder.c_str();
        if ((file || folder) && libcurl().X509_STORE_load_locations(store.get(), file, folder) != 1)
            return CURLE_SSL_CACERT_BADFILE;
        if (!authorities->extraFile.empty() &&
            libcurl().X509_STORE_load_locations(store.get(), authorities->extraFile.c_str(),
                                                nullptr) != 1) {
            authorities->extraUnreadable = true;
            return CURLE_SSL_CACERT_BADFILE;
        }
        authorities->store = std::move(store);
    }
    libcurl().SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), authorities->store.get());
    return CURLE_OK;
}

// libcurl's own places of the system's authorities: its bundle file and its folder.
std::string defaultAuthorities(CURL* curl, CURLINFO what)
{
    char* path = nullptr;
    if (libcurl().easy_getinfo(curl, what, &path) != CURLE_OK || !path)
        return {};
    return path;
}

bool certificateRefused(CURLcode code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
           code == CURLE_SSL_ISSUER_ERROR || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

template <typename Value> void setOption(CURL* handle, CURLoption option, Value value)
{
    const CURLcode code = libcurl().easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw EHttpError(libcurl().easy_strerror(code), static_cast<int>(code));
}

} // namespace

// The per-request settings as last given to the handle, so that a request sets only those
// that changed since the one before.
struct AppliedSettings
{
    long connectTimeoutMs = 0;
    long timeoutMs = 0;
    curl_off_t answerLimit = 0;
    long stallSeconds = 0;
    long maxAgeSeconds = 118; // libcurl's own default
    bool proxySet = false;
    std::string proxyHost;
    long proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
};

// The libcurl handle kept from one request to the next: it holds the open connections and the
// TLS sessions. The options that never change (callbacks, their data, the protocols, the
// certificate checks, the content type) are set once when it is made; the buffers they point
// at live here, beside it, and are filled afresh by each request.
struct HttpClient::Handle
{
    CurlHandle curl;
    /// What the last answer's Keep-Alive header announced (-1: nothing).
    long serverIdleSeconds = -1;
    Authorities authorities;
    CurlList headers;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    Upload upload;
    AppliedSettings applied;

    /// Sets the options that stay the same for every request on curl, which becomes this
    /// handle's.
    void setFixedOptions(CURL* curl)
    {
        headers.reset(
            libcurl().slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
        if (!headers)
            throw EHttpError(libcurl().easy_strerror(CURLE_OUT_OF_MEMORY), CURLE_OUT_OF_MEMORY);
        setOption(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        setOption(curl, CURLOPT_NOSIGNAL, 1L);
        setOption(curl, CURLOPT_POST, 1L);
        // The body comes through a read function rather than as post fields, which libcurl would
        // send again by itself on a new connection when a kept one dies.
        setOption(curl, CURLOPT_READFUNCTION, &readBody);
        setOption(curl, CURLOPT_READDATA, &upload);
        setOption(curl, CURLOPT_SEEKFUNCTION, &rewindBody);
        setOption(curl, CURLOPT_SEEKDATA, &upload);
        setOption(curl, CURLOPT_PREREQFUNCTION, &beforeRequest);
        setOption(curl, CURLOPT_PREREQDATA, &upload);
        setOption(curl, CURLOPT_HTTPHEADER, headers.get());
        setOption(curl, CURLOPT_FOLLOWLOCATION, 0L);
        setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        setOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // libcurl reads no authorities itself: the client's store, read once, takes their place.
        setOption(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        setOption(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        setOption(curl, CURLOPT_SSL_CTX_FUNCTION, &useAuthorities);
        setOption(curl, CURLOPT_SSL_CTX_DATA, &authorities);
        setOption(curl, CURLOPT_WRITEFUNCTION, &writeBody);
        setOption(curl, CURLOPT_WRITEDATA, &transfer);
        setOption(curl, CURLOPT_HEADERFUNCTION, &readHeader);
        setOption(curl, CURLOPT_HEADERDATA, &transfer);
    }
};

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

void HttpClient::perform(const std::string& url, const std::vector<std::string>& fields,
                         std::ostream* stream, std::string* text)
{
    initializeCurlOnce();
    // The address comes from a settings file: the user name and password go to a web server
    // and never over another protocol that libcurl speaks (mail, telnet, files ...).
    const std::string& scheme = schemeOf(url);
    if (!scheme.empty() && scheme != "http" && scheme != "https")
        throw EHttpError(formatMessage("The address's scheme \"%s\" is not allowed: use http or "
                                       "https",
                                       {scheme}),
                         CURLE_UNSUPPORTED_PROTOCOL);
    // A changed file of extra authorities starts afresh: no connection or TLS session made
    // under the old trust is used again.
    const std::string extraAuthorities = extraAuthoritiesFile();
    if (m_handle && m_handle->authorities.extraFile != extraAuthorities)
        m_handle.reset();
    if (!m_handle) {
        CurlHandle created(libcurl().easy_init());
        if (!created)
            throw EHttpError(libcurl().easy_strerror(CURLE_FAILED_INIT), CURLE_FAILED_INIT);
        auto handle = std::make_unique<Handle>();
        handle->authorities.systemFile = defaultAuthorities(created.get(), CURLINFO_CAINFO);
        handle->authorities.systemFolder = defaultAuthorities(created.get(), CURLINFO_CAPATH);
        handle->authorities.extraFile = extraAuthorities;
        handle->setFixedOptions(created.get());
        handle->curl = std::move(created);
        m_handle = std::move(handle);
    }
    Handle& handle = *m_handle;
    CURL* curl = handle.curl.get();

    // What this request's callbacks fill, cleared of the one before. The stream and text
    // pointers are used only inside curl_easy_perform below.
    const std::string body = encodeForm(fields);
    handle.errorBuffer[0] = '\0';
    handle.transfer = Transfer{curl, stream, text, {}, false, false, m_answerLimit, 0, false};
    handle.upload = Upload{body};
    struct ForgetAfter
    {
        Handle& handle;
        ~ForgetAfter()
        {
            handle.transfer.stream = nullptr;
            handle.transfer.text = nullptr;
            handle.upload.body = {};
        }
    } forgetAfter{handle};
    Transfer& transfer = handle.transfer;
    Upload& upload = handle.upload;

    setOption(curl, CURLOPT_URL, url.c_str());
    setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // The settings of the client, set again only when they differ from the last request's.
    // Zero is libcurl's "no limit" (its default connect limit: 300 seconds) for each of them.
    AppliedSettings& applied = handle.applied;
    const long connectTimeoutMs =
        static_cast<long>(std::max<long long>(m_connectTimeout.count(), 0));
    if (applied.connectTimeoutMs != connectTimeoutMs) {
        setOption(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
        applied.connectTimeoutMs = connectTimeoutMs;
    }
    const long timeoutMs = static_cast<long>(std::max<long long>(m_timeout.count(), 0));
    if (applied.timeoutMs != timeoutMs) {
        setOption(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
        applied.timeoutMs = timeoutMs;
    }
    // An announced length past the limit ends the request at once.
    const auto answerLimit = static_cast<curl_off_t>(m_answerLimit);
    if (applied.answerLimit != answerLimit) {
        setOption(curl, CURLOPT_MAXFILESIZE_LARGE, answerLimit);
        applied.answerLimit = answerLimit;
    }
    const long stallSeconds = m_stallTimeout.count() > 0 ? wholeSecondsUp(m_stallTimeout) : 0;
    if (applied.stallSeconds != stallSeconds) {
        setOption(curl, CURLOPT_LOW_SPEED_LIMIT, stallSeconds > 0 ? 1L : 0L);
        setOption(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
        applied.stallSeconds = stallSeconds;
    }
    // A server that announces how long it keeps an idle connection closes it then, maybe just
    // as the next request goes out, which then fails: a connection near that age is not
    // reused. libcurl counts the idle time in whole seconds, rounded down, hence a margin of two.
    const long maxAgeSeconds =
        handle.serverIdleSeconds >= 0 ? std::max(handle.serverIdleSeconds - 2, 0L) : 118L;
    if (applied.maxAgeSeconds != maxAgeSeconds) {
        setOption(curl, CURLOPT_MAXAGE_CONN, maxAgeSeconds);
        applied.maxAgeSeconds = maxAgeSeconds;
    }
    // The proxy: always given once (an empty one turns off the proxy variables of the
    // environment), then again whenever setProxy changed it. Credentials not given are
    // cleared, so that none of an earlier proxy goes to the next one.
    if (!applied.proxySet || applied.proxyHost != m_proxy.host ||
        applied.proxyPort != m_proxy.port || applied.proxyUser != m_proxy.user ||
        applied.proxyPassword != m_proxy.password) {
        applied.proxySet = false;
        const bool withProxy = !m_proxy.host.empty();
        const bool withUser = withProxy && !m_proxy.user.empty();
        setOption(curl, CURLOPT_PROXY, m_proxy.host.c_str());
        setOption(curl, CURLOPT_PROXYPORT, withProxy ? static_cast<long>(m_proxy.port) : 0L);
        setOption(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        setOption(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        setOption(curl, CURLOPT_PROXYUSERNAME,
                  withUser ? m_proxy.user.c_str() : static_cast<const char*>(nullptr));
        setOption(curl, CURLOPT_PROXYPASSWORD,
                  withUser ? m_proxy.password.c_str() : static_cast<const char*>(nullptr));
        applied.proxyHost = m_proxy.host;
        applied.proxyPort = m_proxy.port;
        applied.proxyUser = m_proxy.user;
        applied.proxyPassword = m_proxy.password;
        applied.proxySet = true;
    }
    Authorities& authorities = handle.authorities;
    const char* const errorBuffer = handle.errorBuffer;

    const CURLcode code = libcurl().easy_perform(curl);
    long status = 0;
    libcurl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    handle.serverIdleSeconds = transfer.serverIdleSeconds;
    long connects = 0;
    if (libcurl().easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0)
        m_connectionsOpened += static_cast<std::size_t>(connects);
    if (transfer.tooLarge || (code == CURLE_FILESIZE_EXCEEDED && m_answerLimit > 0))
        throw EHttpError(answerLimitText(m_answerLimit), static_cast<int>(code), status);
    if (code != CURLE_OK && upload.resendRefused) {
        throw EHttpError(std::string(libcurl().easy_strerror(CURLE_GOT_NOTHING)) +
                             ": the connection closed before the server answered, after the "
                             "request had gone out; it was not sent again, as the server may "
                             "have run it",
                         CURLE_GOT_NOTHING);
    }
    if (code != CURLE_OK) {
        std::string message = libcurl().easy_strerror(code);
        if (errorBuffer[0] != '\0')
            message += std::string(": ") + errorBuffer;
        if (code == CURLE_SSL_CACERT_BADFILE && authorities.extraUnreadable) {
            message += "; the certificate authorities of " +
                       std::string(kExtraAuthoritiesVariable) + " (" + authorities.extraFile +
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
