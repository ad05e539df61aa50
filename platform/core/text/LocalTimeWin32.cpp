#include "platform/core/text/LocalTime.h"

namespace vek {

std::tm localTime(std::time_t seconds)
{
    std::tm local{};
    if (::localtime_s(&local, &seconds) != 0)
        return {};
    return local;
}

} // namespace vek
