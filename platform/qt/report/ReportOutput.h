#pragma once

#include <QString>

#include <functional>

class QPrinter;

namespace vek {
struct PreparedReport;
}

namespace vek::qt {

/// Receives done of total pages while printing; returning false cancels.
using PrintProgress = std::function<bool(int done, int total)>;

/// Writes the built report to a PDF file, one page per built page, at the report's paper size
/// and orientation, titled with the report title. Throws Exception "Cannot write the file
/// '<path>'" when the file cannot be written.
void writePdf(const PreparedReport& report, const QString& path);

/// Prints the built report on printer, which must be set up already (see applyPrinterChoice):
/// the report's paper and orientation unless the printer's orientation was chosen, the
/// printer's page range (0 to 0: all pages), the job titled with the report title. Returns
/// false when cancelled through progress. Throws Exception when the printer cannot start.
bool printReport(const PreparedReport& report, QPrinter& printer, const PrintProgress& progress);

} // namespace vek::qt
