#pragma once

#include "platform/core/report/TextMeasurer.h"

#include <map>
#include <mutex>
#include <tuple>

#include <windows.h>

namespace vek::win32 {

/// Measures report texts with GDI's metrics of the report's fonts, at a fine resolution so that
/// the widths do not carry the rounding of screen pixels. It holds a memory device context of
/// its own; calls from several threads take turns.
class GdiTextMeasurer : public TextMeasurer
{
public:
    GdiTextMeasurer();
    ~GdiTextMeasurer() override;
    GdiTextMeasurer(const GdiTextMeasurer&) = delete;
    GdiTextMeasurer& operator=(const GdiTextMeasurer&) = delete;

    double textWidth(std::string_view text, const ReportFont& font) const override;

    /// The resolution the widths are measured at (dots per inch).
    static constexpr int kDotsPerInch = 1200;

private:
    using FontKey = std::tuple<std::string, double, bool, bool, bool>;

    HDC m_dc = nullptr;
    mutable std::mutex m_mutex;
    mutable std::map<FontKey, HFONT> m_fonts;
};

} // namespace vek::win32
