#pragma once

#include "platform/core/dataset/Field.h"

#include <cstdint>
#include <string_view>

namespace vek::detail {

/// The whole number nearest to value (half away from zero); false when it does not fit 32 bits.
bool tryRoundToInt32(double value, std::int32_t& result);
/// The stored number of a value that holds a whole or floating-point number; 0 for null.
std::int64_t wholeOf(const FieldValue& value);
double floatOf(const FieldValue& value);

} // namespace vek::detail
