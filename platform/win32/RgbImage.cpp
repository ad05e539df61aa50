#include "platform/win32/RgbImage.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"

#include <zlib.h>

#include <cstdio>

namespace vek::win32 {
namespace {

void appendBigEndian(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// One chunk: length, type, data, and the CRC-32 of type and data.
void appendChunk(std::string& out, const char (&type)[5], const std::string& data)
{
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    const uLong crc =
        ::crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Reads a 24-bit DIB of the bitmap, bottom-up rows padded to four bytes, into top-down RGB.
RgbImage readBitmap(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info = rgbBitmapInfo(width, height);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height));
    if (::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS) !=
        height)
        throw Exception("The picture's pixels could not be read");
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = bits.data() + stride * static_cast<std::size_t>(height - 1 - y);
        std::uint8_t* to = image.rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            to[x * 3] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3];
        }
    }
    return image;
}

bool isBlank(const RgbImage& image)
{
    for (std::size_t i = 3; i < image.rgb.size(); ++i)
        if (image.rgb[i] != image.rgb[i % 3])
            return false;
    return true;
}

} // namespace

BITMAPINFO rgbBitmapInfo(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

COLORREF RgbImage::pixel(int x, int y) const
{
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
}

RgbImage imageOfBitmap(HBITMAP bitmap)
{
    BITMAP description = {};
    if (!::GetObjectW(bitmap, sizeof description, &description))
        throw Exception("The picture's bitmap is not one");
    HDC dc = ::CreateCompatibleDC(nullptr);
    try {
        RgbImage image = readBitmap(dc, bitmap, description.bmWidth, description.bmHeight);
        ::DeleteDC(dc);
        return image;
    } catch (...) {
        ::DeleteDC(dc);
        throw;
    }
}

RgbImage captureClientArea(HWND window)
{
    RECT area = {};
    if (!::IsWindow(window) || !::GetClientRect(window, &area) || area.right <= 0 ||
        area.bottom <= 0)
        throw Exception("The window to picture has no client area");
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC windowDc = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(windowDc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(windowDc, area.right, area.bottom);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    RgbImage image;
    try {
        ::BitBlt(memory, 0, 0, area.right, area.bottom, windowDc, 0, 0, SRCCOPY);
        ::GdiFlush();
        ::SelectObject(memory, previous);
        image = readBitmap(memory, bitmap, area.right, area.bottom);
        // Nothing on the screen to copy (a window covered or off the desktop): the window paints
        // itself into the bitmap.
        if (isBlank(image)) {
            ::SelectObject(memory, bitmap);
            const bool printed = ::PrintWindow(window, memory, PW_CLIENTONLY) != 0;
            ::SelectObject(memory, previous);
            if (printed)
                image = readBitmap(memory, bitmap, area.right, area.bottom);
        }
    } catch (...) {
        ::SelectObject(memory, previous);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(window, windowDc);
        throw;
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, windowDc);
    return image;
}

std::string pngBytes(const RgbImage& image, std::uint32_t pixelsPerMetre)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(image.width));
    appendBigEndian(header, static_cast<std::uint32_t>(image.height));
    header +=
        std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    appendChunk(out, "IHDR", header);
    if (pixelsPerMetre != 0) {
        std::string density;
        appendBigEndian(density, pixelsPerMetre);
        appendBigEndian(density, pixelsPerMetre);
        density.push_back('\x01'); // the unit is the metre
        appendChunk(out, "pHYs", density);
    }
    // Each row after its filter byte 0 (none).
    std::string raw;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(image.rgb.data()) + rowBytes * y, rowBytes);
    }
    appendChunk(out, "IDAT", deflateZlib(raw, 9));
    appendChunk(out, "IEND", std::string());
    return out;
}

void writePng(const std::wstring& path, const RgbImage& image, std::uint32_t pixelsPerMetre)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        throw Exception("The picture to write is empty or damaged");
    const std::string bytes = pngBytes(image, pixelsPerMetre);
    FILE* file = ::_wfopen(path.c_str(), L"wb");
    if (!file)
        throw Exception("Cannot write the picture file");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written)
        throw Exception("Cannot write the picture file");
}

} // namespace vek::win32
