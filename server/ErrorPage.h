#pragma once

#include "server/WebRouter.h"

#include <string>

namespace vek::server {

/// The HTML error page of the web protocol: titled "<TITLE>VEK.Net</TITLE>", with message
/// (Windows-1252, written as it stands so that the client cuts out exactly that text) between
/// the page's message markers.
std::string errorPage(const std::string& message);

/// The answer that carries the error page of message: status 200, as the client expects.
WebAnswer errorPageAnswer(const std::string& message);

} // namespace vek::server
