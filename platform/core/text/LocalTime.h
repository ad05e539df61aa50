#pragma once

#include <ctime>

namespace vek {

/// seconds since the epoch broken down in the system's time zone. Thread-safe (POSIX:
/// localtime_r; Windows: localtime_s); all zero when the system cannot convert it.
std::tm localTime(std::time_t seconds);

} // namespace vek
