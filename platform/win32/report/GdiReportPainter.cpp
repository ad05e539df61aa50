/*
 * Draws a prepared page with GDI, into a device context given by the caller or into a bitmap that
 * can be written as a PNG file. paintPage turns millimetres into device pixels through the
 * placement and draws the items in their order, so a later item covers an earlier one.
 * renderPageBitmap gives it white paper in a memory bitmap, and writePagePng reads that bitmap
 * back and encodes it. The text font is kept from item to item and made again when it changes.
 */
#include "platform/win32/report/GdiReportPainter.h"

#include "platform/win32/RgbImage.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/win32/RgbImage.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/report/GdiFonts.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace vek::win32 {
namespace {

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int roundToInt(double value)
{
    return static_cast<int>(std::lround(value));
}

// The font of the last text, kept while the next texts use the same one.
struct CurrentFont
{
    // Empty until the first text, which therefore makes a font whatever its values are.
    std::optional<ReportFont> font;
    HFONT handle = nullptr;

    // When paintPage ends normally this runs after RestoreDC has taken the font out of the device
    // context; GDI does not delete a font that is still selected.
    ~CurrentFont()
    {
        if (handle)
            ::DeleteObject(handle);
    }
};

void selectFont(HDC dc, const ReportFont& font, const GdiPagePlacement& placement,
                CurrentFont& current)
{
    // The text colour is set below together with the font, so this early return relies on the
    // comparison taking the colour into account.
    if (current.font && *current.font == font)
        return;
    // Points to millimetres to device pixels: 12 points at 4 pixels per millimetre are 12 * 25.4 /
    // 72 * 4 = 16.9, so 17 pixels.
    const double pixels = font.pointSize * 25.4 / 72.0 * placement.pixelsPerMillimetreY;
    HFONT created = createReportFont(font, std::max(1, roundToInt(pixels)));
    ::SelectObject(dc, created);
    // The old font can go now that the new one has replaced it in the device context.
    if (current.handle)
        ::DeleteObject(current.handle);
    current.handle = created;
    current.font = font;
    ::SetTextColor(dc, colorRefOf(font.color));
}

// Draws text with its left edge at x and its top at y, its characters spread so that the
// whole text spans width device pixels: the font's pixel size at a screen resolution makes a
// text a little wider or narrower than it was measured with, and the columns must not move.
void drawText(HDC dc, const std::wstring& text, int x, int y, double width)
{
    const int count = static_cast<int>(text.size());
    std::vector<int> ends(text.size());
    SIZE size = {};
    int fitted = 0;
    ::GetTextExtentExPointW(dc, text.c_str(), count, 0, &fitted, ends.data(), &size);
    std::vector<INT> advances(text.size());
    const double scale = size.cx > 0 ? width / size.cx : 1;
    int previous = 0;
    for (int i = 0; i < count; ++i) {
        const int end = roundToInt(ends[static_cast<std::size_t>(i)] * scale);
        advances[static_cast<std::size_t>(i)] = end - previous;
        previous = end;
    }
    ::ExtTextOutW(dc, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(count), advances.data());
}

} // namespace

GdiPagePlacement devicePlacement(HDC dc)
{
    GdiPagePlacement placement;
    // Dots per inch over 25.4 millimetres: 600 dots per inch give about 23.6 pixels per
    // millimetre.
    placement.pixelsPerMillimetreX = ::GetDeviceCaps(dc, LOGPIXELSX) / 25.4;
    placement.pixelsPerMillimetreY = ::GetDeviceCaps(dc, LOGPIXELSY) / 25.4;
    return placement;
}

void paintPage(const PreparedPage& page, HDC dc, const GdiPagePlacement& placement)
{
    // The clipping, text modes, colour and font changed below are undone together by the RestoreDC
    // at the end.
    const int saved = ::SaveDC(dc);
    const auto deviceX = [&](double mm) {
        return placement.originX + roundToInt(mm * placement.pixelsPerMillimetreX);
    };
    const auto deviceY = [&](double mm) {
        return placement.originY + roundToInt(mm * placement.pixelsPerMillimetreY);
    };
    // The paper's edge cuts whatever runs over it, as the paper would.
    ::IntersectClipRect(dc, deviceX(0), deviceY(0), deviceX(page.width), deviceY(page.height));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    CurrentFont current;
    for (const PreparedItem& item : page.items) {
        // Both edges are rounded from their own position, not the size by itself, so boxes that
        // meet in millimetres also meet in pixels. At 4 pixels per millimetre, x 10.1 with width
        // 5.2 runs from 40 to 61.
        const RECT box = {deviceX(item.x), deviceY(item.y), deviceX(item.x + item.width),
                          deviceY(item.y + item.height)};
        if (item.kind == PreparedItem::Kind::Rectangle) {
            if (item.filled) {
                HBRUSH brush = ::CreateSolidBrush(colorRefOf(item.brushColor));
                ::FillRect(dc, &box, brush);
                ::DeleteObject(brush);
            }
            if (item.penWidth > 0) {
                // The outline is centred on the box's edge, as a pen of that width draws it.
                LOGBRUSH stroke = {BS_SOLID, colorRefOf(item.penColor), 0};
                // A thin pen still draws: 0.1 mm at 4 pixels per millimetre is 0.4, which would
                // round to 0.
                const DWORD width = static_cast<DWORD>(
                    std::max(1, roundToInt(item.penWidth * placement.pixelsPerMillimetreX)));
                HPEN pen =
                    ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER | PS_ENDCAP_SQUARE,
                                   width, &stroke, 0, nullptr);
                const HGDIOBJ oldPen = ::SelectObject(dc, pen);
                // Rectangle fills with the selected brush, so without the null brush it would
                // paint over the fill made above.
                const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
                ::Rectangle(dc, box.left, box.top, box.right, box.bottom);
                ::SelectObject(dc, oldBrush);
                ::SelectObject(dc, oldPen);
                ::DeleteObject(pen);
            }
            continue;
        }
        if (item.opaque) {
            HBRUSH brush = ::CreateSolidBrush(colorRefOf(item.backgroundColor));
            ::FillRect(dc, &box, brush);
            ::DeleteObject(brush);
        }
        // An empty text has had its background painted by now and needs no font.
        if (item.text.empty())
            continue;
        selectFont(dc, item.font, placement, current);
        drawText(dc, wideFromCp1252(item.text), box.left, box.top,
                 item.width * placement.pixelsPerMillimetreX);
    }
    ::RestoreDC(dc, saved);
}

HBITMAP renderPageBitmap(const PreparedPage& page, double pixelsPerMillimetre, int& width,
                         int& height, void*& bits)
{
    // At least one pixel each way, because the system makes no DIB without a width or height. A
    // page 210 mm wide at 4 pixels per millimetre is 840 pixels wide.
    width = std::max(1, roundToInt(page.width * pixelsPerMillimetre));
    height = std::max(1, roundToInt(page.height * pixelsPerMillimetre));
    BITMAPINFO info = rgbBitmapInfo(width, height);
    HDC dc = ::CreateCompatibleDC(nullptr);
    // bits points into memory owned by the bitmap and is valid until the bitmap is deleted.
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        ::DeleteDC(dc);
        throw Exception("The system refuses a picture of the page");
    }
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    // The DIB's memory starts as zeros, which is black, so the paper has to be painted white
    // first.
    const RECT all = {0, 0, width, height};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    GdiPagePlacement placement;
    placement.pixelsPerMillimetreX = pixelsPerMillimetre;
    placement.pixelsPerMillimetreY = pixelsPerMillimetre;
    // GDI may hold drawing back in a batch; the flush that follows brings it into bits before a
    // caller reads them. The bitmap then leaves the device context, since imageOfBitmap needs it
    // unselected.
    paintPage(page, dc, placement);
    ::GdiFlush();
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return bitmap;
}

void writePagePng(const PreparedPage& page, const std::string& path, double pixelsPerMillimetre)
{
    int width = 0;
    int height = 0;
    void* bits = nullptr;
    HBITMAP bitmap = renderPageBitmap(page, pixelsPerMillimetre, width, height, bits);
    RgbImage image;
    // The bitmap belongs to this function and is deleted on the failing path as well.
    try {
        image = imageOfBitmap(bitmap);
    } catch (...) {
        ::DeleteObject(bitmap);
        throw;
    }
    ::DeleteObject(bitmap);
    try {
        // The file's resolution is in pixels per metre: 4 per millimetre gives 4000.
        writePng(wideFromCp1252(path), image,
                 static_cast<std::uint32_t>(std::lround(pixelsPerMillimetre * 1000)));
    } catch (const Exception&) {
        // Replaces the message by one that names the path. Failures from rendering or reading the
        // bitmap happen before this block and keep their own.
        throw Exception(formatMessage("Cannot write the file '%s'", {path}));
    }
}

} // namespace vek::win32
