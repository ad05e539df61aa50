// The module's reading of the web server's error page. On any answer: the message it finds is
// the text that stands between the first opening marker and the first closing marker after it,
// or nothing when one is missing, never a crash or a read past the answer. On the page the web
// server writes for any message: the module sees an error page and reads the message back as it
// was, unless the message itself holds the closing marker.
#include "data/InfoIBResources.h"
#include "data/VEKAppDataSet.h"
#include "protocol/WebProtocol.h"
#include "server/ErrorPage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const std::string_view open = vek::resources::kServerMessageOpen;
    const std::string_view close = vek::resources::kServerMessageClose;

    const std::string message = vek::TVEKAppDataSet::extractServerMessage(answer);
    const std::size_t start = answer.find(open);
    const std::size_t end =
        start == std::string_view::npos ? start : answer.find(close, start + open.size());
    if (end == std::string_view::npos) {
        if (!message.empty())
            std::abort();
    } else if (message != answer.substr(start + open.size(), end - start - open.size())) {
        std::abort();
    }

    const std::string text(answer);
    const std::string page = vek::server::errorPage(text);
    if (page.find(vek::resources::kErrorPageTitle) == std::string::npos)
        std::abort();
    if (text.find(close) == std::string::npos &&
        vek::TVEKAppDataSet::extractServerMessage(page) != text)
        std::abort();
    return 0;
}
