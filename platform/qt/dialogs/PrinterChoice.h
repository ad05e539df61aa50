#pragma once

#include "platform/core/report/ReportPageSettings.h"

#include <QPageSize>
#include <QString>

class QPrinter;

namespace vek::qt {

/// What the printer setup chooses for the next print. An empty printer name is the system's
/// default printer; a non-empty output file prints to that PDF file instead of a printer.
/// Pages 0 to 0 are all pages. An invalid page size keeps the printer's paper.
struct PrinterChoice
{
    QString printerName;
    QString outputFileName;
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    QPageSize pageSize;
    ReportOrientation orientation = ReportOrientation::Portrait;
    bool duplex = false;
};

/// Whether choice can print: an output file, or a printer of that name (the default printer
/// when none is named) that the system knows.
bool printerAvailable(const PrinterChoice& choice);

/// Sets the printer's name or output file, copies, page range, paper, orientation and duplex.
void applyPrinterChoice(QPrinter& printer, const PrinterChoice& choice);
/// The choices as a printer dialog left them.
PrinterChoice printerChoiceOf(const QPrinter& printer);

} // namespace vek::qt
