#pragma once

#include "platform/core/report/PreparedReport.h"

#include <iosfwd>
#include <string>

namespace vek {

/// The engine's own file of a built report: its title, page settings and every page's bands
/// and primitives, as text lines that load reads back exactly.
void savePreparedReport(const PreparedReport& report, std::ostream& out);
/// Reads what savePreparedReport wrote. Throws Exception "The file is not a saved report" when
/// the text is not one (wrong header, truncated or malformed line), and "The file is not a
/// saved report: <what> out of range" for a size or position no page can have (paper and
/// pages up to 1500 mm a side).
PreparedReport loadPreparedReport(std::istream& in);

/// savePreparedReport to a file; throws Exception "Cannot write the file '<path>'".
void savePreparedReportFile(const PreparedReport& report, const std::string& path);
/// loadPreparedReport from a file; throws Exception "Cannot read the file '<path>'".
PreparedReport loadPreparedReportFile(const std::string& path);

} // namespace vek
