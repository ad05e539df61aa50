#pragma once

#include "platform/core/report/ReportFont.h"

#include <windows.h>

namespace vek::win32 {

/// A GDI font for a report font, pixelHeight device pixels from the top of its tallest
/// ascent to the bottom of its deepest descent less the internal leading (the point size at the
/// device's resolution). Arial falls back to the metric-compatible Liberation Sans where the
/// system has no Arial. The caller deletes it (DeleteObject).
HFONT createReportFont(const ReportFont& font, int pixelHeight);

/// The GDI colour of a report colour (both keep red in the low byte).
inline COLORREF colorRefOf(ReportColor color)
{
    return RGB(redOf(color), greenOf(color), blueOf(color));
}

} // namespace vek::win32
