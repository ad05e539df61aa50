/*
 * Reads the environment afresh on each call and turns megabytes into bytes by shifting left 20
 * bits: 64 gives 67108864.
 */
#include "protocol/RequestLimits.h"

#include "platform/core/text/NumberConversions.h"

#include <cstdlib>

namespace vek {

std::size_t answerLimitSetting()
{
    const char* text = std::getenv(kAnswerLimitVariable);
    std::int64_t megabytes = 0;
    if (!text || !tryParseInteger(text, 1, 1 << 20, IntegerDigits::Decimal, megabytes))
        return kDefaultAnswerLimit;
    return static_cast<std::size_t>(megabytes) << 20;
}

} // namespace vek
