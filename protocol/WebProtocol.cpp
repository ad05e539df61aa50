/*
 * Cuts the message out of an error page; the closing marker is sought from the opening one
 * onwards, so an earlier one is ignored.
 */
#include "protocol/WebProtocol.h"

namespace vek::resources {

std::string serverMessageOf(std::string_view answer)
{
    const std::string_view open = kServerMessageOpen;
    const std::string_view close = kServerMessageClose;
    const std::size_t start = answer.find(open);
    if (start == std::string_view::npos)
        return {};
    std::string_view tail = answer.substr(start);
    // The cast stops bytes from 128 up counting as negative, hence as blanks.
    while (!tail.empty() && static_cast<unsigned char>(tail.back()) <= 32)
        tail.remove_suffix(1);
    const std::size_t end = tail.find(close);
    if (end == std::string_view::npos)
        return {};
    return std::string(tail.substr(open.size(), end - open.size()));
}

} // namespace vek::resources
