/*
 * Makes GDI fonts for report fonts and puts Liberation Sans in the place of Arial where the system
 * has the one and not the other. Which of the two faces exists is tested once per process by
 * asking the system which face it really selected.
 */
#include "platform/win32/report/GdiFonts.h"

#include "platform/win32/Win32Cp1252.h"

#include <cwchar>
#include <string>

namespace vek::win32 {
namespace {

HFONT createFace(const std::wstring& face, const ReportFont& font, int pixelHeight)
{
    LOGFONTW description = {};
    // A negative height asks for the character height without internal leading; a positive one
    // would mean the whole cell.
    description.lfHeight = -pixelHeight;
    description.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    description.lfItalic = font.italic ? TRUE : FALSE;
    description.lfUnderline = font.underline ? TRUE : FALSE;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfOutPrecision = OUT_TT_PRECIS;
    description.lfQuality = ANTIALIASED_QUALITY;
    description.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    // The structure starts zeroed and its last character is never written, so a name that is too
    // long is cut but still ends in a null.
    wcsncpy(description.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return ::CreateFontIndirectW(&description);
}

// Whether the system gives face itself for a font of that name, not a substitute.
bool hasFace(const std::wstring& face)
{
    HDC dc = ::CreateCompatibleDC(nullptr);
    HFONT probe = createFace(face, ReportFont{}, 16);
    const HGDIOBJ old = ::SelectObject(dc, probe);
    wchar_t got[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, got);
    ::SelectObject(dc, old);
    ::DeleteObject(probe);
    ::DeleteDC(dc);
    return _wcsicmp(got, face.c_str()) == 0;
}

} // namespace

HFONT createReportFont(const ReportFont& font, int pixelHeight)
{
    std::wstring face = wideFromCp1252(font.family);
    if (_wcsicmp(face.c_str(), L"Arial") == 0) {
        static const bool arial = hasFace(L"Arial");
        static const bool liberation = !arial && hasFace(L"Liberation Sans");
        if (liberation)
            face = L"Liberation Sans";
    }
    HFONT created = createFace(face, font, pixelHeight < 1 ? 1 : pixelHeight);
    // DeleteObject leaves stock objects alone, so the caller can treat this font like a created
    // one.
    if (!created)
        created = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    return created;
}

} // namespace vek::win32
