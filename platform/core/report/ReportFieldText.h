#pragma once

#include "platform/core/report/ReportValue.h"

#include <string>
#include <string_view>

namespace vek {

struct RegionalSettings;

/// The printed text of a data-bound field. With a mask, a number (integer or floating point)
/// is formatted with the mask as number format, a date or time with the mask as date format;
/// an absent number counts as zero, an absent date prints empty. A string, or any field
/// without a mask, prints its display text. A value that fails to format prints empty.
std::string reportFieldText(const ReportValue& value, std::string_view mask,
                            const RegionalSettings& settings);

} // namespace vek
