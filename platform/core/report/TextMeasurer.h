#pragma once

#include "platform/core/report/ReportFont.h"

#include <string_view>

namespace vek {

/// Measures texts for the report engine. The Qt layer fills it from real font metrics; tests
/// may use a fixed rule. It is called from the thread that builds, which may be a worker.
class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    /// The advance width, in millimetres, of text (Windows-1252) on one line in font.
    virtual double textWidth(std::string_view text, const ReportFont& font) const = 0;
};

} // namespace vek
