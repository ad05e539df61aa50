/*
 * Derives the local calendar fields and the milliseconds from a single clock reading, so both
 * parts of the result describe the same instant.
 */
#include "platform/core/text/SystemClock.h"

#include "platform/core/text/LocalTime.h"

#include <chrono>
#include <ctime>

namespace vek {

TDateTime now()
{
    using namespace std::chrono;
    const auto current = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(current);
    const auto milliseconds =
        duration_cast<std::chrono::milliseconds>(current.time_since_epoch()).count() % 1000;
    const std::tm local = localTime(seconds);
    // A leap second (60) is entered as 59, and a negative remainder, from a clock before 1970, as
    // 0.
    return encodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           encodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                      static_cast<int>(milliseconds < 0 ? 0 : milliseconds));
}

} // namespace vek
