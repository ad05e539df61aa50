#include "platform/core/text/LocalTime.h"

namespace vek {

std::tm localTime(std::time_t seconds)
{
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        return {};
    return local;
}

} // namespace vek
