#pragma once

#include "platform/core/report/ReportPageSettings.h"

#include <QPageSize>
#include <QString>

#include <functional>

class QPrinter;

namespace vek {
struct PreparedReport;
}

namespace vek::qt {

struct PrinterChoice;

/// Receives done of total pages while printing; returning false cancels.
using PrintProgress = std::function<bool(int done, int total)>;

/// Writes the built report to a PDF file, one page per built page, at the report's paper size
/// and orientation, titled with the report title. Throws Exception "Cannot write the file
/// '<path>'" when the file cannot be written.
void writePdf(const PreparedReport& report, const QString& path);

/// The paper of the page settings (portrait sizes; Letter and A4 by their standard names).
QPageSize pageSizeOf(const ReportPageSettings& page);

/// page with the paper (when valid) and the orientation of choice: what a report printed with
/// that choice is laid out for.
ReportPageSettings pageSettingsFor(ReportPageSettings page, const PrinterChoice& choice);

/// Prints the built report on printer, which must be set up already (see applyPrinterChoice):
/// on the paper and in the orientation the report was built for, the printer's page range
/// (0 to 0: all pages), the job titled with the report title. Returns false when cancelled
/// through progress. Throws Exception when the printer cannot start.
bool printReport(const PreparedReport& report, QPrinter& printer, const PrintProgress& progress);

} // namespace vek::qt
