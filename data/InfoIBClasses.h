#pragma once

#include <cstdint>
#include <string>

namespace vek {

/// The connection settings of web-server mode, owned by TInfoIBDatabase and copied into the
/// web properties of the query component. Texts are Windows-1252 bytes.
class TInfoMultiTierProps
{
public:
    /// Direct mode, no address or proxy, module names "ivekwebserver.dll" and
    /// "vekwebserver.exe", no compression, no wait window.
    TInfoMultiTierProps();

    static const char* className() { return "TInfoMultiTierProps"; }

    /// Copies the eleven settings of source.
    void assign(const TInfoMultiTierProps& source) { *this = source; }

    bool active() const { return m_active; }
    void setActive(bool value) { m_active = value; }
    const std::string& url() const { return m_url; }
    void setURL(std::string value) { m_url = std::move(value); }
    const std::string& webServer() const { return m_webServer; }
    void setWebServer(std::string value) { m_webServer = std::move(value); }
    const std::string& altWebServer() const { return m_altWebServer; }
    void setAltWebServer(std::string value) { m_altWebServer = std::move(value); }
    bool compressed() const { return m_compressed; }
    void setCompressed(bool value) { m_compressed = value; }
    const std::string& proxyHost() const { return m_proxyHost; }
    void setProxyHost(std::string value) { m_proxyHost = std::move(value); }
    const std::string& proxyPass() const { return m_proxyPass; }
    void setProxyPass(std::string value) { m_proxyPass = std::move(value); }
    std::int32_t proxyPort() const { return m_proxyPort; }
    void setProxyPort(std::int32_t value) { m_proxyPort = value; }
    const std::string& proxyUser() const { return m_proxyUser; }
    void setProxyUser(std::string value) { m_proxyUser = std::move(value); }
    bool useProxy() const { return m_useProxy; }
    void setUseProxy(bool value) { m_useProxy = value; }
    bool showWait() const { return m_showWait; }
    void setShowWait(bool value) { m_showWait = value; }

    bool operator==(const TInfoMultiTierProps&) const = default;

private:
    bool m_active = false;
    std::string m_url;
    std::string m_webServer;
    std::string m_altWebServer;
    std::string m_proxyHost;
    std::string m_proxyPass;
    std::int32_t m_proxyPort = 0;
    std::string m_proxyUser;
    bool m_useProxy = false;
    bool m_showWait = false;
    bool m_compressed = false;
};

} // namespace vek
