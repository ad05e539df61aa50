/*
 * Words the message for an exceeded limit: 1048576 gives "1 MB", 1048577 gives "1048577 bytes",
 * and 0 stays "0 bytes".
 */
#include "platform/core/base/SizeLimit.h"

namespace vek {

std::string answerLimitText(std::size_t limit)
{
    constexpr std::size_t kMegabyte = std::size_t{1} << 20;
    const std::string size = limit % kMegabyte == 0 && limit > 0
                                 ? std::to_string(limit / kMegabyte) + " MB"
                                 : std::to_string(limit) + " bytes";
    return "The answer is larger than the limit of " + size + " allows";
}

} // namespace vek
