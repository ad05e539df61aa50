/*
 * Measures text widths in millimetres with GDI fonts selected into one memory device context. A
 * font is made at its first use and kept until the destructor.
 */
#include "platform/win32/report/GdiTextMeasurer.h"

#include "platform/core/base/Exception.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/report/GdiFonts.h"

#include <cmath>
#include <string>

namespace vek::win32 {

GdiTextMeasurer::GdiTextMeasurer() : m_dc(::CreateCompatibleDC(nullptr))
{
    if (!m_dc)
        throw Exception("The system refuses a device context for measuring texts");
    ::SetMapMode(m_dc, MM_TEXT);
}

GdiTextMeasurer::~GdiTextMeasurer()
{
    ::SelectObject(m_dc, ::GetStockObject(SYSTEM_FONT));
    // The stock font selected above releases the last report font, which could not be deleted
    // while selected.
    for (const auto& [key, font] : m_fonts)
        ::DeleteObject(font);
    ::DeleteDC(m_dc);
}

double GdiTextMeasurer::textWidth(std::string_view text, const ReportFont& font) const
{
    if (text.empty())
        return 0;
    // Covers the font map and the device context's selected font, which concurrent calls share.
    const std::lock_guard lock(m_mutex);
    // The colour is left out, as it does not change a width.
    const FontKey key{font.family, font.pointSize, font.bold, font.italic, font.underline};
    HFONT& gdiFont = m_fonts[key];
    if (!gdiFont)
        gdiFont = createReportFont(
            font, static_cast<int>(std::lround(font.pointSize * kDotsPerInch / 72.0)));
    ::SelectObject(m_dc, gdiFont);
    const std::wstring wide = wideFromCp1252(std::string(text));
    SIZE size = {};
    ::GetTextExtentPoint32W(m_dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    // 600 pixels at 1200 dots per inch are 12.7 mm.
    return size.cx * 25.4 / kDotsPerInch;
}

} // namespace vek::win32
