/*
 * Carries print choices into a QPrinter and back out, so that a dialog can start from earlier
 * choices and return the new ones. In both directions a PDF file and a printer name exclude each
 * other, and a page range of 0 to 0 stands for all pages.
 */
#include "platform/qt/dialogs/PrinterChoice.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace vek::qt {

bool printerAvailable(const PrinterChoice& choice)
{
    if (!choice.outputFileName.isEmpty())
        return true;
    const QString name =
        choice.printerName.isEmpty() ? QPrinterInfo::defaultPrinterName() : choice.printerName;
    // With no name given and no default printer on the system, the name is still empty and the
    // answer is false.
    return !name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull();
}

void applyPrinterChoice(QPrinter& printer, const PrinterChoice& choice)
{
    if (!choice.outputFileName.isEmpty()) {
        // Set explicitly, so that a file name without ".pdf" also produces a PDF.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(choice.outputFileName);
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!choice.printerName.isEmpty())
            printer.setPrinterName(choice.printerName);
    }
    printer.setCopyCount(std::max(1, choice.copies));
    printer.setDuplex(choice.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    if (choice.fromPage > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        // An end before the start becomes a single page: from 5 to 0 gives 5 to 5.
        printer.setFromTo(choice.fromPage, std::max(choice.fromPage, choice.toPage));
    } else {
        printer.setPrintRange(QPrinter::AllPages);
        // Clears a range left from an earlier use of the same printer.
        printer.setFromTo(0, 0);
    }
    if (choice.pageSize.isValid())
        printer.setPageSize(choice.pageSize);
    printer.setPageOrientation(choice.orientation == ReportOrientation::Landscape
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
}

PrinterChoice printerChoiceOf(const QPrinter& printer)
{
    PrinterChoice choice;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        choice.outputFileName = printer.outputFileName();
    else
        choice.printerName = printer.printerName();
    choice.copies = printer.copyCount();
    // Long-side and short-side duplex both read as true, and applyPrinterChoice turns that into
    // DuplexAuto.
    choice.duplex = printer.duplex() != QPrinter::DuplexNone;
    // For other print ranges the fields keep their defaults of 0, meaning all pages.
    if (printer.printRange() == QPrinter::PageRange) {
        choice.fromPage = printer.fromPage();
        choice.toPage = printer.toPage();
    }
    choice.pageSize = printer.pageLayout().pageSize();
    choice.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape
                             ? ReportOrientation::Landscape
                             : ReportOrientation::Portrait;
    return choice;
}

} // namespace vek::qt
