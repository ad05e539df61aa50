/*
 * Joins fixed markup around the message by plain concatenation, title first, then the message
 * between its two markers; errorPageAnswer puts that same page into a status 200 answer.
 */
#include "server/ErrorPage.h"

#include "protocol/WebProtocol.h"

namespace vek::server {

std::string errorPage(const std::string& message)
{
    std::string page = "<HTML><HEAD>";
    page += resources::kErrorPageTitle;
    page += "</HEAD><BODY>\r\n";
    page += resources::kServerMessageOpen;
    page += message;
    page += resources::kServerMessageClose;
    page += "\r\n</BODY></HTML>\r\n";
    return page;
}

WebAnswer errorPageAnswer(const std::string& message)
{
    return {200, errorPage(message), "text/html; charset=windows-1252"};
}

} // namespace vek::server
