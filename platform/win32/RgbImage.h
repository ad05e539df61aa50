#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace vek::win32 {

/// A picture of 8-bit red, green and blue values, rows top to bottom, no padding.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    /// The pixel at x, y as a COLORREF (RGB()).
    COLORREF pixel(int x, int y) const;
};

/// The description of a 24-bit bottom-up DIB of width x height (rows padded to four bytes).
BITMAPINFO rgbBitmapInfo(int width, int height);

/// The bitmap's pixels read back through a 24-bit DIB (a bitmap of any depth, not selected into
/// a device context). Throws Exception when the system refuses.
RgbImage imageOfBitmap(HBITMAP bitmap);

/// What the window's client area shows now, its child windows included: repainted, then copied
/// from the window's device context (BitBlt) into a 24-bit DIB; when that gives a blank
/// picture (the window covered or off the desktop), the window prints itself (PrintWindow,
/// client only). Throws Exception when the system refuses.
RgbImage captureClientArea(HWND window);

/// The PNG file's bytes of the picture: 8-bit RGB, no interlace, deflated with zlib; with
/// pixelsPerMetre, its resolution (a pHYs chunk).
std::string pngBytes(const RgbImage& image, std::uint32_t pixelsPerMetre = 0);

/// Writes the picture as a PNG file, replacing what is at path. Throws Exception when the
/// picture is empty or the file cannot be written.
void writePng(const std::wstring& path, const RgbImage& image, std::uint32_t pixelsPerMetre = 0);

} // namespace vek::win32
