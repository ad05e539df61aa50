#pragma once

// Texts of the product family's settings file, the login's refusal and the wait window's; the
// web protocol's own (addresses, the error page) are in protocol/WebProtocol.h. Windows-1252
// bytes.

namespace vek::resources {

/// The one section of the settings file that the module reads.
inline constexpr const char* kGeneralSection = "General";

inline constexpr const char* kWebServerActive = "WebServerActive";
inline constexpr const char* kWebServerShowWait = "WebServerShowWait";
inline constexpr const char* kURLBase = "URLBase";
inline constexpr const char* kProxyEnabled = "ProxyEnabled";
inline constexpr const char* kProxyHost = "ProxyHost";
inline constexpr const char* kProxyPorta = "ProxyPorta";
inline constexpr const char* kProxyUsuario = "ProxyUsuario";
inline constexpr const char* kProxySenha = "ProxySenha";

/// Shown when the web server refuses the login; a carriage return and the answer follow.
inline constexpr const char* kLoginRefused =
    "N\xE3o foi poss\xEDvel conectar. Usu\xE1rio/Senha inv\xE1lidos";

/// The wait window shown during a statement request.
inline constexpr const char* kWaitCaption = "Aguarde...";
inline constexpr const char* kWaitText = "Conectando ao WebServer";

} // namespace vek::resources
