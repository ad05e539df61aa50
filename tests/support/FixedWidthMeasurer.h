#pragma once

#include "platform/core/report/TextMeasurer.h"

#include <string_view>

namespace vek::test {

/// Widths by rule for core tests: every byte is 0.2 mm per 10 points of the font's size, so
/// that positions can be worked out by hand.
class FixedWidthMeasurer : public TextMeasurer
{
public:
    double textWidth(std::string_view text, const ReportFont& font) const override
    {
        return static_cast<double>(text.size()) * 0.2 * font.pointSize / 10.0;
    }
};

} // namespace vek::test
