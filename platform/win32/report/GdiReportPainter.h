#pragma once

#include "platform/core/report/PreparedPage.h"

#include <string>

#include <windows.h>

namespace vek::win32 {

/// Where a page lands on a device: device pixels per millimetre across and down, and the device
/// position of the paper's top-left corner.
struct GdiPagePlacement
{
    double pixelsPerMillimetreX = 1;
    double pixelsPerMillimetreY = 1;
    int originX = 0;
    int originY = 0;
};

/// The placement of a page on a device context at the device's own resolution (LOGPIXELSX/Y),
/// the paper's corner at the device's origin.
GdiPagePlacement devicePlacement(HDC dc);

/// Paints page's primitives in order into dc (a window, printer, bitmap or metafile): rectangles
/// with their outline and fill, opaque texts' backgrounds, texts in their fonts on one line,
/// each spread over exactly the width it was measured with so that columns stay as laid out.
/// Nothing lands outside the paper. The device context's state is restored afterwards.
void paintPage(const PreparedPage& page, HDC dc, const GdiPagePlacement& placement);

/// A page as a 24-bit picture: white paper at pixelsPerMillimetre. The caller deletes the
/// bitmap; bits points at its rows (bottom-up, BGR, rows padded to four bytes).
HBITMAP renderPageBitmap(const PreparedPage& page, double pixelsPerMillimetre, int& width,
                         int& height, void*& bits);

/// Writes page as a PNG file at path (Windows-1252) (24-bit colour, 4 pixels per millimetre unless
/// told). Throws Exception "Cannot write the file '<path>'" when the file cannot be written.
void writePagePng(const PreparedPage& page, const std::string& path,
                  double pixelsPerMillimetre = 4.0);

} // namespace vek::win32
