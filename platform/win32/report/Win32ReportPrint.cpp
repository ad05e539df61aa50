#include "platform/win32/report/Win32ReportPrint.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/report/GdiReportPainter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <commdlg.h>

namespace vek::win32 {

const char* const kNoPrinterText = "Nenhuma impressora est\xE1 configurada. Escolha onde imprimir.";

namespace {

// A device mode asking for the report's paper, orientation and copies; the dialog starts
// from it and the driver fills in the rest.
HGLOBAL deviceModeFor(const ReportPageSettings& page)
{
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
    if (!memory)
        return nullptr;
    auto* mode = static_cast<DEVMODEW*>(::GlobalLock(memory));
    mode->dmSize = sizeof(DEVMODEW);
    mode->dmSpecVersion = DM_SPECVERSION;
    mode->dmFields = DM_ORIENTATION | DM_COPIES;
    mode->dmOrientation = static_cast<short>(
        page.orientation == ReportOrientation::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    mode->dmCopies = static_cast<short>(std::max(1, page.printer.copies));
    if (page.paperName == "Letter" || page.paperName == "A4") {
        mode->dmFields |= DM_PAPERSIZE;
        mode->dmPaperSize =
            static_cast<short>(page.paperName == "A4" ? DMPAPER_A4 : DMPAPER_LETTER);
    }
    if (page.printer.duplex) {
        mode->dmFields |= DM_DUPLEX;
        mode->dmDuplex = DMDUP_VERTICAL;
    }
    ::GlobalUnlock(memory);
    return memory;
}

} // namespace

bool hasPrinter()
{
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed,
                    &count);
    return needed > 0;
}

std::optional<PrinterTarget> choosePrinter(HWND owner, const ReportPageSettings& page,
                                           int pageCount)
{
    // Without a printer the dialog has nothing to offer: the user is told, in the words of the
    // Linux preview, and nothing is printed.
    if (!hasPrinter()) {
        showMessage(MessageKind::Information, applicationTitle(), kNoPrinterText);
        return std::nullopt;
    }
    PRINTDLGW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hDevMode = deviceModeFor(page);
    dialog.Flags = PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION | PD_NOWARNING;
    dialog.nMinPage = 1;
    dialog.nMaxPage = static_cast<WORD>(std::clamp(pageCount, 1, 0xFFFF));
    dialog.nFromPage = 1;
    dialog.nToPage = dialog.nMaxPage;
    if (page.printer.firstPage > 0) {
        dialog.Flags |= PD_PAGENUMS;
        dialog.nFromPage = static_cast<WORD>(page.printer.firstPage);
        dialog.nToPage = static_cast<WORD>(std::max(page.printer.firstPage, page.printer.lastPage));
    }
    dialog.nCopies = 1;
    const BOOL chosen = ::PrintDlgW(&dialog);
    const DWORD error = chosen ? 0 : ::CommDlgExtendedError();
    std::optional<PrinterTarget> target;
    if (chosen && dialog.hDC) {
        target.emplace();
        target->dc = dialog.hDC;
        target->orientation = page.orientation;
        if (dialog.hDevMode) {
            if (const auto* mode = static_cast<const DEVMODEW*>(::GlobalLock(dialog.hDevMode))) {
                if (mode->dmFields & DM_ORIENTATION)
                    target->orientation = mode->dmOrientation == DMORIENT_LANDSCAPE
                                              ? ReportOrientation::Landscape
                                              : ReportOrientation::Portrait;
                ::GlobalUnlock(dialog.hDevMode);
            }
        }
        if (dialog.Flags & PD_PAGENUMS) {
            target->firstPage = dialog.nFromPage;
            target->lastPage = dialog.nToPage;
        }
        if (dialog.Flags & PD_PRINTTOFILE)
            target->output = L"FILE:";
    }
    if (dialog.hDevMode)
        ::GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames)
        ::GlobalFree(dialog.hDevNames);
    if (error == PDERR_NODEFAULTPRN || error == PDERR_NODEVICES)
        showMessage(MessageKind::Information, applicationTitle(), kNoPrinterText);
    else if (error != 0)
        throw Exception(
            formatMessage("The print dialog failed (error %s)", {std::to_string(error)}));
    return target;
}

int printReport(const PreparedReport& report, HDC printer, int firstPage, int lastPage,
                const std::wstring& output, const PrintJobCalls& calls)
{
    const int count = static_cast<int>(report.pages.size());
    int first = 1;
    int last = count;
    if (firstPage > 0) {
        first = std::max(first, firstPage);
        last = std::min(last, lastPage > 0 ? lastPage : last);
    }
    const std::wstring title = wideFromCp1252(report.title);
    DOCINFOW document = {};
    document.cbSize = sizeof document;
    document.lpszDocName = title.c_str();
    document.lpszOutput = output.empty() ? nullptr : output.c_str();
    if (calls.startDoc(printer, &document) <= 0)
        throw Exception("The printer cannot start the print job");
    // The device's origin is the corner of its printable area; the pages carry their own
    // margins from the paper's corner.
    GdiPagePlacement placement = devicePlacement(printer);
    placement.originX = -::GetDeviceCaps(printer, PHYSICALOFFSETX);
    placement.originY = -::GetDeviceCaps(printer, PHYSICALOFFSETY);
    int printed = 0;
    for (int number = first; number <= last; ++number) {
        if (calls.startPage(printer) <= 0) {
            calls.abortDoc(printer);
            throw Exception(
                formatMessage("The printer failed on page %s", {std::to_string(number)}));
        }
        paintPage(report.pages[static_cast<std::size_t>(number - 1)], printer, placement);
        if (calls.endPage(printer) <= 0) {
            calls.abortDoc(printer);
            throw Exception(
                formatMessage("The printer failed on page %s", {std::to_string(number)}));
        }
        ++printed;
    }
    if (calls.endDoc(printer) <= 0)
        throw Exception("The printer cannot finish the print job");
    return printed;
}

} // namespace vek::win32
