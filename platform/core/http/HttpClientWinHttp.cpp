// The HTTP client on WinHTTP: the implementation of the Windows build.
#include "platform/core/http/HttpClient.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/RegularFile.h"
#include "platform/core/base/SizeLimit.h"

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace vek {
namespace {

// libcurl's numbers for the failures, which EHttpError carries on both builds, and libcurl's
// words for them, so that a message reads alike on both.
enum TransportCode : int {
    kUnsupportedProtocol = 1,
    kFailedInit = 2,
    kMalformedUrl = 3,
    kCouldNotResolveHost = 6,
    kCouldNotConnect = 7,
    kWeirdServerReply = 8,
    kPartialFile = 18,
    kWriteError = 23,
    kOutOfMemory = 27,
    kTimedOut = 28,
    kSslConnectError = 35,
    kGotNothing = 52,
    kSendError = 55,
    kReceiveError = 56,
    kPeerFailedVerification = 60,
    kFileSizeExceeded = 63,
    kCaCertBadFile = 77,
};

const char* transportText(int code)
{
    switch (code) {
    case kUnsupportedProtocol:
        return "Unsupported protocol";
    case kFailedInit:
        return "Failed initialization";
    case kMalformedUrl:
        return "URL using bad/illegal format or missing URL";
    case kCouldNotResolveHost:
        return "Couldn't resolve host name";
    case kCouldNotConnect:
        return "Couldn't connect to server";
    case kWeirdServerReply:
        return "Weird server reply";
    case kWriteError:
        return "Failed writing received data to disk/application";
    case kOutOfMemory:
        return "Out of memory";
    case kTimedOut:
        return "Timeout was reached";
    case kSslConnectError:
        return "SSL connect error";
    case kGotNothing:
        return "Server returned nothing (no headers, no data)";
    case kSendError:
        return "Failed sending data to the peer";
    case kReceiveError:
        return "Failure when receiving data from the peer";
    case kPeerFailedVerification:
        return "SSL peer certificate or SSH remote key was not OK";
    case kFileSizeExceeded:
        return "Maximum file size exceeded";
    case kCaCertBadFile:
        return "Problem with the SSL CA cert (path? access rights?)";
    default:
        return "Unknown error";
    }
}

// The environment variable naming a PEM file of certificate authorities that are trusted beside
// the system's own (a company's authority, one made for tests).
constexpr const char* kExtraAuthoritiesVariable = "VEK_CA_FILE";

// libcurl's default when no connect limit is set.
constexpr DWORD kDefaultConnectMilliseconds = 300000;
// The most an authorities file may hold: a bundle of every public authority is about 200 KB.
constexpr std::uint64_t kAuthoritiesFileLimit = 16u << 20;

std::string extraAuthoritiesFile()
{
    const char* path = std::getenv(kExtraAuthoritiesVariable);
    return path ? std::string(path) : std::string();
}

// The module's text is Windows-1252 bytes; WinHTTP takes UTF-16.
std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                        nullptr, nullptr);
    return result;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

/// The scheme of url, lower case; "http" when it names none, as libcurl guesses then.
std::string schemeOf(const std::string& url)
{
    const std::size_t separator = url.find("://");
    if (separator == std::string::npos)
        return "http";
    return lowerAscii(url.substr(0, separator));
}

struct InternetClose
{
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetClose>;

struct StoreClose
{
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using CertificateStore = std::unique_ptr<void, StoreClose>;

struct CertificateFree
{
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct ChainFree
{
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using CertificateChain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// The certificates of a PEM file in a store of their own; null when the file cannot be read
// or holds none.
CertificateStore readAuthorities(const std::string& path)
{
    std::string text;
    try {
        RegularFile file(path);
        if (file.status() != RegularFile::Status::Open || file.size() > kAuthoritiesFileLimit)
            return nullptr;
        text = file.read(static_cast<std::size_t>(file.size()));
    } catch (const Exception&) {
        return nullptr;
    }
    CertificateStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!store)
        return nullptr;
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    int added = 0;
    std::size_t at = 0;
    while ((at = text.find(kBegin, at)) != std::string::npos) {
        const std::size_t end = text.find(kEnd, at);
        if (end == std::string::npos)
            break;
        const std::string block = text.substr(at, end + kEnd.size() - at);
        at = end + kEnd.size();
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
            return nullptr;
        std::string der(size, '\0');
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                  &size, nullptr, nullptr))
            return nullptr;
        if (!CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING,
                                              reinterpret_cast<const BYTE*>(der.data()), size,
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
            return nullptr;
        ++added;
    }
    return added > 0 ? std::move(store) : nullptr;
}

// Whether the server's certificate, which WinHTTP checked for its host name and dates but not
// for its issuer, leads to an authority of the system or of the extra store.
bool trustedWithExtra(PCCERT_CONTEXT certificate, HCERTSTORE extra)
{
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof(parameters);
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, extra, &parameters, 0, nullptr,
                                 &built))
        return false;
    const CertificateChain chain(built);
    const DWORD errors = chain->TrustStatus.dwErrorStatus;
    if (errors == CERT_TRUST_NO_ERROR)
        return true;
    if ((errors &
         ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0)
        return false;
    if (chain->cChain == 0)
        return false;
    // As the Linux client trusts any certificate of the file, an intermediate one included.
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    for (DWORD i = 0; i < simple->cElement; ++i) {
        PCCERT_CONTEXT element = simple->rgpElement[i]->pCertContext;
        PCCERT_CONTEXT found = CertFindCertificateInStore(extra, X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, element, nullptr);
        if (found) {
            CertFreeCertificateContext(found);
            return true;
        }
    }
    return false;
}

// Why the server's certificate fails the checks of a TLS client for host: its issuer (neither
// the system's authorities nor, when given, those of extra), its dates, its host name; empty
// when it passes them. The chain's own findings are read first: some policy checks (wine's)
// pass a chain that ends in no authority at all.
std::string certificateRefusal(PCCERT_CONTEXT certificate, const std::wstring& host,
                               HCERTSTORE extra)
{
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof(parameters);
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, extra, &parameters, 0, nullptr,
                                 &built))
        return "of no chain that can be built";
    const CertificateChain chain(built);
    const DWORD errors = chain->TrustStatus.dwErrorStatus;
    constexpr DWORD kAuthority = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN;
    // Revocation is not checked, as libcurl does not check it by default.
    constexpr DWORD kRevocationUnknown =
        CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    if (errors & CERT_TRUST_IS_NOT_TIME_VALID)
        return "expired or not yet valid";
    if (errors & CERT_TRUST_IS_REVOKED)
        return "revoked";
    if ((errors & ~(kAuthority | kRevocationUnknown)) != 0)
        return "invalid";
    if ((errors & kAuthority) != 0 && !(extra && trustedWithExtra(certificate, extra)))
        return "issued by an unknown authority";
    // The host name and the use, the issuer being settled above.
    std::wstring name = host;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof(policy);
    policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status))
        return "not checkable";
    switch (static_cast<HRESULT>(status.dwError)) {
    case S_OK:
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
        return {};
    case CERT_E_CN_NO_MATCH:
        return "for another host name";
    case CERT_E_EXPIRED:
        return "expired or not yet valid";
    default:
        return "invalid";
    }
}

// The timeout of a "Keep-Alive: timeout=N, max=M" header value; -1 for none.
long keepAliveTimeout(std::string_view value)
{
    const std::size_t at = value.find("timeout=");
    if (at == std::string_view::npos)
        return -1;
    long seconds = 0;
    const char* digits = value.data() + at + 8;
    const auto parsed = std::from_chars(digits, value.data() + value.size(), seconds);
    return parsed.ec == std::errc() && parsed.ptr != digits ? seconds : -1;
}

// What the status callback learns of one request: whether it opened a connection, how often
// WinHTTP began to send it, and the reasons of a refused certificate.
struct Attempt
{
    bool connected = false;
    int sends = 0;
    DWORD secureFailure = 0;
};

void CALLBACK noteStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                         DWORD length)
{
    auto* attempt = reinterpret_cast<Attempt*>(context);
    if (!attempt)
        return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
        attempt->connected = true;
        break;
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
        ++attempt->sends;
        break;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        if (information && length >= sizeof(DWORD))
            attempt->secureFailure = *static_cast<DWORD*>(information);
        break;
    default:
        break;
    }
}

std::string secureFailureText(DWORD flags)
{
    std::string text;
    const auto add = [&text](const char* reason) {
        text += text.empty() ? " (" : ", ";
        text += reason;
    };
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA)
        add("issued by an unknown authority");
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
        add("for another host name");
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID)
        add("expired or not yet valid");
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED)
        add("revoked");
    if (flags &
        (WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED |
         WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR))
        add("invalid");
    return text.empty() ? text : text + ")";
}

const std::string kCertificateAdvice =
    "; the server's certificate was not accepted, so nothing was sent (it must be valid, for "
    "this host name and issued by an authority of the system or of the file named by " +
    std::string(kExtraAuthoritiesVariable) + ")";

// A WinHTTP failure in libcurl's numbers.
int transportCode(DWORD error, bool sending)
{
    switch (error) {
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return kUnsupportedProtocol;
    case ERROR_WINHTTP_INVALID_URL:
        return kMalformedUrl;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return kCouldNotResolveHost;
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return kCouldNotConnect;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: // wine passes the socket's time-out on
        return kTimedOut;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return kWeirdServerReply;
    case ERROR_NOT_ENOUGH_MEMORY:
        return kOutOfMemory;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        return kPeerFailedVerification;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return kSslConnectError;
    default:
        return sending ? kSendError : kReceiveError;
    }
}

[[noreturn]] void throwTransport(int code, const std::string& detail, long status = 0)
{
    std::string message = transportText(code);
    if (!detail.empty())
        message += ": " + detail;
    throw EHttpError(message, code, status);
}

[[noreturn]] void throwWinHttp(DWORD error, const Attempt& attempt, bool sending)
{
    const int code = transportCode(error, sending);
    std::string detail = "WinHTTP error " + std::to_string(error);
    if (code == kPeerFailedVerification)
        detail += secureFailureText(attempt.secureFailure) + kCertificateAdvice;
    throwTransport(code, detail);
}

std::wstring queryHeader(HINTERNET request, DWORD what, const wchar_t* name = nullptr)
{
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, name, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, what, name, value.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return {};
    value.resize(size / sizeof(wchar_t));
    return value;
}

// text's bytes in base64, as a header value.
std::wstring base64(const std::string& text)
{
    DWORD size = 0;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (!CryptBinaryToStringW(bytes, static_cast<DWORD>(text.size()), flags, nullptr, &size))
        return {};
    std::wstring encoded(size, L'\0');
    if (!CryptBinaryToStringW(bytes, static_cast<DWORD>(text.size()), flags, encoded.data(), &size))
        return {};
    encoded.resize(size);
    return encoded;
}

// The proxy as WinHTTP names it: "host:port", a port in the host text winning and 1080 for a
// port of 0, as libcurl takes them.
std::wstring proxyName(const std::string& host, int port)
{
    std::string name = host;
    if (lowerAscii(name.substr(0, 7)) == "http://")
        name.erase(0, 7);
    const bool hasPort = name.find(':') != std::string::npos && name.front() != '[';
    if (!hasPort || (name.front() == '[' && name.back() == ']'))
        name += ":" + std::to_string(port == 0 ? 1080 : port);
    return wide(name);
}

void setOption(HINTERNET handle, DWORD option, DWORD value)
{
    if (!WinHttpSetOption(handle, option, &value, sizeof(value)))
        throwTransport(kFailedInit, "WinHTTP option " + std::to_string(option) + ": error " +
                                        std::to_string(GetLastError()));
}

} // namespace

// The WinHTTP session kept from one request to the next: it holds the open connections.
struct HttpClient::Handle
{
    InternetHandle session;
    /// The proxy of the session, "host:port", empty for none.
    std::wstring proxy;
    /// What the last answer's Keep-Alive header announced (-1: nothing), and when it ended.
    long serverIdleSeconds = -1;
    ULONGLONG answeredAt = 0;
    std::string extraFile;
    CertificateStore extraAuthorities;
    bool extraRead = false;
};

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

void HttpClient::perform(const std::string& url, const std::vector<std::string>& fields,
                         std::ostream* stream, std::string* text)
{
    // The address comes from a settings file: the user name and password go to a web server
    // and never over another protocol.
    const std::string scheme = schemeOf(url);
    if (scheme != "http" && scheme != "https")
        throw EHttpError(formatMessage("The address's scheme \"%s\" is not allowed: use http or "
                                       "https",
                                       {scheme}),
                         kUnsupportedProtocol);
    const std::wstring address = wide(url.find("://") == std::string::npos ? "http://" + url : url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts))
        throwTransport(kMalformedUrl, "WinHTTP error " + std::to_string(GetLastError()));
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
    if (parts.lpszExtraInfo)
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty())
        path = L"/";
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    // A changed file of extra authorities starts afresh: no connection made under the old
    // trust is used again.
    const std::string extraFile = extraAuthoritiesFile();
    if (m_handle && m_handle->extraFile != extraFile)
        m_handle.reset();
    // A server that announces how long it keeps an idle connection closes it then, maybe just
    // as the next request goes out, which then fails: a session whose connection is near that
    // age is dropped with its connections.
    if (m_handle && m_handle->serverIdleSeconds >= 0) {
        const ULONGLONG idle = GetTickCount64() - m_handle->answeredAt;
        const ULONGLONG margin =
            static_cast<ULONGLONG>(std::max(m_handle->serverIdleSeconds - 2, 0L)) * 1000;
        if (idle >= margin)
            m_handle->session.reset();
    }
    if (!m_handle) {
        m_handle = std::make_unique<Handle>();
        m_handle->extraFile = extraFile;
    }
    // The proxy belongs to the session: another one starts a new session.
    const std::wstring proxy =
        m_proxy.host.empty() ? std::wstring() : proxyName(m_proxy.host, m_proxy.port);
    if (m_handle->session && m_handle->proxy != proxy)
        m_handle->session.reset();
    if (!m_handle->session) {
        // No proxy of the system's settings: a proxy is only what setProxy names.
        // "<-loopback>": a proxy named for a loopback server is used for it too.
        InternetHandle session(proxy.empty()
                                   ? WinHttpOpen(L"vek", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                                   : WinHttpOpen(L"vek", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                                 proxy.c_str(), L"<-loopback>", 0));
        if (!session)
            throwTransport(kFailedInit, "WinHTTP error " + std::to_string(GetLastError()));
        // TLS 1.2 and 1.3, as libcurl offers them; the system's default may still offer only
        // older ones, which servers refuse. A system without TLS 1.3 takes 1.2 alone.
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
        if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                              sizeof(protocols))) {
            protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                             sizeof(protocols));
        }
        WinHttpSetStatusCallback(session.get(), &noteStatus,
                                 WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER |
                                     WINHTTP_CALLBACK_FLAG_SEND_REQUEST |
                                     WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                                 0);
        m_handle->session = std::move(session);
        m_handle->proxy = proxy;
    }
    if (secure && !m_handle->extraFile.empty() && !m_handle->extraRead) {
        m_handle->extraAuthorities = readAuthorities(m_handle->extraFile);
        if (!m_handle->extraAuthorities)
            throwTransport(kCaCertBadFile, "the certificate authorities of " +
                                               std::string(kExtraAuthoritiesVariable) + " (" +
                                               m_handle->extraFile +
                                               ") cannot be read, so nothing was sent");
        m_handle->extraRead = true;
    }

    const std::string body = encodeForm(fields);
    const ULONGLONG started = GetTickCount64();
    const auto remaining = [&]() -> long long {
        if (m_timeout.count() <= 0)
            return -1;
        const long long left = static_cast<long long>(m_timeout.count()) -
                               static_cast<long long>(GetTickCount64() - started);
        if (left <= 0)
            throwTransport(kTimedOut, "the request took longer than " +
                                          std::to_string(m_timeout.count()) + " ms");
        return left;
    };
    const auto waitLimit = [&](long long limit) -> int {
        const long long left = remaining();
        if (left < 0)
            return static_cast<int>(limit);
        return static_cast<int>(limit <= 0 ? left : std::min(limit, left));
    };

    InternetHandle connection(
        WinHttpConnect(m_handle->session.get(), host.c_str(), parts.nPort, 0));
    if (!connection)
        throwTransport(kFailedInit, "WinHTTP error " + std::to_string(GetLastError()));

    // A kept connection found closed before any of the body went out is replaced once by a
    // new one; after that the request is not sent again.
    for (int round = 0;; ++round) {
        Attempt attempt;
        InternetHandle request(WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request)
            throwTransport(kFailedInit, "WinHTTP error " + std::to_string(GetLastError()));
        HINTERNET handle = request.get();
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&attempt);
        WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
        setOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
        setOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);
        // The user's Windows logon is never offered to a server or a proxy.
        setOption(handle, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH);
        // The server's certificate is checked here, below, before the body goes: its issuer
        // against the system's authorities and the extra ones, its host name, dates and use.
        // WinHTTP alone knows no extra authorities, and some (wine's) say only that the secure
        // channel failed, not why.
        if (secure)
            setOption(handle, WINHTTP_OPTION_SECURITY_FLAGS,
                      SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                          SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                          SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE);
        // Basic authentication with the proxy goes with the first request, as libcurl sends
        // it: over http as a header of the request, which the proxy reads and takes off; over
        // https, where that header would travel inside the tunnel to the server, as WinHTTP's
        // credentials for the proxy's tunnel.
        std::wstring headers = L"Content-Type: application/x-www-form-urlencoded";
        if (!m_proxy.host.empty() && !m_proxy.user.empty()) {
            if (!secure) {
                headers += L"\r\nProxy-Authorization: Basic " +
                           base64(m_proxy.user + ":" + m_proxy.password);
            } else {
                const std::wstring user = wide(m_proxy.user);
                const std::wstring password = wide(m_proxy.password);
                if (!WinHttpSetCredentials(handle, WINHTTP_AUTH_TARGET_PROXY,
                                           WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                                           password.c_str(), nullptr))
                    throwTransport(kFailedInit, "WinHTTP proxy credentials: error " +
                                                    std::to_string(GetLastError()));
            }
        }
        const long long stall = m_stallTimeout.count();
        const int connectLimit = waitLimit(
            m_connectTimeout.count() > 0 ? m_connectTimeout.count() : kDefaultConnectMilliseconds);
        WinHttpSetTimeouts(handle, connectLimit, connectLimit, waitLimit(stall), waitLimit(stall));
        // The wait for the answer's headers has a limit of its own.
        setOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                  static_cast<DWORD>(waitLimit(stall)));

        // The body is written after the headers rather than handed over with them, which
        // WinHTTP could send again by itself on a new connection when a kept one dies.
        bool bodyHanded = false;
        bool sent = WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(-1),
                                       WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(body.size()),
                                       context) != FALSE;
        if (attempt.connected)
            ++m_connectionsOpened;
        if (!sent) {
            const DWORD error = GetLastError();
            if (round == 0 && !attempt.connected && transportCode(error, true) == kSendError)
                continue;
            throwWinHttp(error, attempt, true);
        }
        if (secure) {
            PCCERT_CONTEXT presented = nullptr;
            DWORD size = sizeof(presented);
            if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &presented,
                                    &size) ||
                !presented)
                throwTransport(kPeerFailedVerification,
                               "no certificate of the server" + kCertificateAdvice);
            const Certificate certificate(presented);
            const std::string refusal =
                certificateRefusal(certificate.get(), host, m_handle->extraAuthorities.get());
            if (!refusal.empty())
                throwTransport(kPeerFailedVerification,
                               "the certificate is " + refusal + kCertificateAdvice);
        }
        std::size_t written = 0;
        while (written < body.size()) {
            bodyHanded = true;
            DWORD count = 0;
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(body.size() - written, 1u << 20));
            if (!WinHttpWriteData(handle, body.data() + written, chunk, &count) || count == 0)
                throwWinHttp(GetLastError(), attempt, true);
            written += count;
        }
        const int sendsBefore = attempt.sends;
        if (!WinHttpReceiveResponse(handle, nullptr)) {
            const DWORD error = GetLastError();
            if (bodyHanded && transportCode(error, false) != kTimedOut)
                throwTransport(kGotNothing,
                               "the connection closed before the server answered, after the "
                               "request had gone out; it was not sent again, as the server may "
                               "have run it");
            throwWinHttp(error, attempt, false);
        }
        if (attempt.sends > sendsBefore && bodyHanded)
            throwTransport(kGotNothing,
                           "the connection closed before the server answered, after the request "
                           "had gone out; it was not sent again, as the server may have run it");

        DWORD status = 0;
        DWORD size = sizeof(status);
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        const std::string keepAlive =
            narrow(queryHeader(handle, WINHTTP_QUERY_CUSTOM, L"Keep-Alive"));
        m_handle->serverIdleSeconds = keepAliveTimeout(keepAlive);
        if (status < 200 || status > 299) {
            std::string statusLine = narrow(queryHeader(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF));
            statusLine = statusLine.substr(0, statusLine.find("\r\n"));
            if (statusLine.empty())
                statusLine = "HTTP status " + std::to_string(status);
            m_handle->answeredAt = GetTickCount64();
            throw EHttpError(statusLine, 0, static_cast<long>(status));
        }
        const std::string length = narrow(queryHeader(handle, WINHTTP_QUERY_CONTENT_LENGTH));
        unsigned long long announced = 0;
        const bool lengthAnnounced =
            !length.empty() &&
            std::from_chars(length.data(), length.data() + length.size(), announced).ec ==
                std::errc();
        // An announced length past the limit ends the request at once.
        if (m_answerLimit > 0 && lengthAnnounced && announced > m_answerLimit)
            throw EHttpError(answerLimitText(m_answerLimit), kFileSizeExceeded,
                             static_cast<long>(status));
        std::string buffer(64 * 1024, '\0');
        std::size_t kept = 0;
        for (;;) {
            WinHttpSetTimeouts(handle, connectLimit, connectLimit, waitLimit(stall),
                               waitLimit(stall));
            DWORD count = 0;
            if (!WinHttpReadData(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &count))
                throwWinHttp(GetLastError(), attempt, false);
            if (count == 0) {
                // WinHTTP ends the body quietly when the server closes before the length it
                // announced; the answer is cut, and refused.
                if (lengthAnnounced && kept < announced)
                    throwTransport(kPartialFile,
                                   "the answer ended after " + std::to_string(kept) + " of " +
                                       std::to_string(announced) + " bytes",
                                   static_cast<long>(status));
                break;
            }
            if (m_answerLimit > 0 && count > m_answerLimit - kept)
                throw EHttpError(answerLimitText(m_answerLimit), kWriteError,
                                 static_cast<long>(status));
            kept += count;
            if (stream) {
                stream->write(buffer.data(), static_cast<std::streamsize>(count));
                if (!*stream)
                    throwTransport(kWriteError, {}, static_cast<long>(status));
            } else {
                text->append(buffer.data(), count);
            }
        }
        m_handle->answeredAt = GetTickCount64();
        return;
    }
}

} // namespace vek
