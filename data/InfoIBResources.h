#pragma once

// Texts of the product family's settings file and of its web server's answers, and the wait
// window's. Windows-1252 bytes.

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

/// The web server's address suffix for the login, after URL + "/" + module name.
inline constexpr const char* kLoginPath = "/login";

/// Shown when the web server refuses the login; a carriage return and the answer follow.
inline constexpr const char* kLoginRefused =
    "N\xE3o foi poss\xEDvel conectar. Usu\xE1rio/Senha inv\xE1lidos";

/// The web server's address suffix for statements, after URL + "/" + module name.
inline constexpr const char* kSqlPath = "/sql";

/// An answer holding this title, in this letter case, is the web server's error page.
inline constexpr const char* kErrorPageTitle = "<TITLE>VEK.Net</TITLE>";
/// The error page's message stands between these two markers.
inline constexpr const char* kServerMessageOpen =
    "<p align=center><strong><font face=Arial color=#990000 size=6>";
inline constexpr const char* kServerMessageClose = "</font></strong></p>";

/// The wait window shown during a statement request.
inline constexpr const char* kWaitCaption = "Aguarde...";
inline constexpr const char* kWaitText = "Conectando ao WebServer";

} // namespace vek::resources
