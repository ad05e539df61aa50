#include "server/ErrorPage.h"

#include "data/InfoIBResources.h"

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

} // namespace vek::server
