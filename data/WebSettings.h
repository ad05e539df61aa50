#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vek {

/// The settings of a request to the product family's web server: the address, the module
/// names, compression and the proxy. The database's web properties hold them, and so does the
/// web data set, which takes them over from the database before each look-up in one
/// assignment. Texts are Windows-1252 bytes. By default: no address or proxy, module names
/// "ivekwebserver.dll" and "vekwebserver.exe", no compression.
class WebSettings
{
public:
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
    std::int32_t proxyPort() const { return m_proxyPort; }
    void setProxyPort(std::int32_t value) { m_proxyPort = value; }
    const std::string& proxyUser() const { return m_proxyUser; }
    void setProxyUser(std::string value) { m_proxyUser = std::move(value); }
    const std::string& proxyPass() const { return m_proxyPass; }
    void setProxyPass(std::string value) { m_proxyPass = std::move(value); }
    bool useProxy() const { return m_useProxy; }
    void setUseProxy(bool value) { m_useProxy = value; }

    /// These settings alone, apart from whatever holds them.
    const WebSettings& webSettings() const { return *this; }
    void setWebSettings(const WebSettings& settings) { *this = settings; }

    bool operator==(const WebSettings&) const = default;

private:
    std::string m_url;
    std::string m_webServer = "ivekwebserver.dll";
    std::string m_altWebServer = "vekwebserver.exe";
    bool m_compressed = false;
    std::string m_proxyHost;
    std::int32_t m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPass;
    bool m_useProxy = false;
};

} // namespace vek
