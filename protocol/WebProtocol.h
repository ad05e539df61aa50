#pragma once

#include <string>
#include <string_view>

// The texts of the web protocol that both sides write or look for: the module's requests and
// its reading of the answers, the reference web server's answers and the packet tool.
// Windows-1252 bytes.

namespace vek::resources {

/// The web server's address suffix for the login, after URL + "/" + module name.
inline constexpr const char* kLoginPath = "/login";

/// The web server's address suffix for statements, after URL + "/" + module name.
inline constexpr const char* kSqlPath = "/sql";

/// An answer holding this title, in this letter case, is the web server's error page.
inline constexpr const char* kErrorPageTitle = "<TITLE>VEK.Net</TITLE>";
/// The error page's message stands between these two markers.
inline constexpr const char* kServerMessageOpen =
    "<p align=center><strong><font face=Arial color=#990000 size=6>";
inline constexpr const char* kServerMessageClose = "</font></strong></p>";

/// The message of an error page: the text between the markers, once blanks and control
/// characters at the end of the answer are set aside; empty when either marker is missing.
std::string serverMessageOf(std::string_view answer);

} // namespace vek::resources
