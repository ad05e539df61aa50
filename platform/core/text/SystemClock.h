#pragma once

#include "platform/core/text/DateTime.h"

namespace vek {

/// The current local date and time (the system's time zone), to the millisecond.
TDateTime now();

} // namespace vek
