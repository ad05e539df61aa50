#pragma once

#include "platform/core/report/PreparedReport.h"

#include <optional>
#include <string>

#include <windows.h>

namespace vek::win32 {

/// What the print dialog chose: the printer's device context (owned), the orientation and the
/// pages (first and last from 1; 0 and 0 for all).
struct PrinterTarget
{
    HDC dc = nullptr;
    ReportOrientation orientation = ReportOrientation::Portrait;
    int firstPage = 0;
    int lastPage = 0;
    std::wstring output; ///< a file the job goes to instead of the printer's port (may be empty)
};

/// The print dialog (PrintDlgW) owned by owner, opened on the report's paper, orientation,
/// copies and page range. Returns nothing when the user cancels. With no printer set up it says
/// so in an information box (kNoPrinterText) without opening the dialog and returns nothing.
std::optional<PrinterTarget> choosePrinter(HWND owner, const ReportPageSettings& page,
                                           int pageCount);

/// The calls that run a print job on a device context: the system's StartDocW, StartPage,
/// EndPage, EndDoc and AbortDoc for a printer.
struct PrintJobCalls
{
    int(WINAPI* startDoc)(HDC, const DOCINFOW*) = &::StartDocW;
    int(WINAPI* startPage)(HDC) = &::StartPage;
    int(WINAPI* endPage)(HDC) = &::EndPage;
    int(WINAPI* endDoc)(HDC) = &::EndDoc;
    int(WINAPI* abortDoc)(HDC) = &::AbortDoc;
};

/// Prints the pages first to last (from 1; 0 and 0 for all) of report as one job titled with
/// the report title: StartDoc, a StartPage and EndPage around each page, EndDoc. Each page is
/// placed at the device's resolution with the paper's corner where the device's printable
/// area begins less its offset, so that the page's own margins hold. output, when not empty,
/// names a file that receives the job. A job that the printer refuses or that fails on a page
/// is aborted and throws Exception "The printer cannot start the print job" or "The printer
/// failed on page <n>". Returns the number of pages printed.
int printReport(const PreparedReport& report, HDC printer, int firstPage = 0, int lastPage = 0,
                const std::wstring& output = {}, const PrintJobCalls& calls = {});

/// Whether the system has a printer set up (local or connected).
bool hasPrinter();

/// The text of the box when no printer is set up.
extern const char* const kNoPrinterText;

} // namespace vek::win32
