/*
 * Fills a message pattern in one left-to-right pass, so a "%s" inside an inserted argument is
 * copied as text, never expanded.
 */
#include "platform/core/base/Exception.h"

namespace vek {

std::string formatMessage(std::string_view pattern, std::initializer_list<std::string_view> arguments)
{
    std::string result;
    result.reserve(pattern.size() + 32);
    auto next = arguments.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // There is no escape for the mark: "%%s" with "x" gives "%x".
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's'
            && next != arguments.end()) {
            result.append(*next++);
            ++i;
        } else {
            result.push_back(pattern[i]);
        }
    }
    return result;
}

} // namespace vek
