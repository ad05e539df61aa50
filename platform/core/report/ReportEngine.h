#pragma once

#include "platform/core/report/PreparedReport.h"
#include "platform/core/report/ReportDefinition.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"

#include <functional>

namespace vek {

class ReportCursor;
class TextMeasurer;

/// Receives each page as soon as it is complete; returning false stops the build there.
using PageSink = std::function<bool(PreparedPage page)>;

/// Builds the pages of a banded report from a cursor. Every page begins with the page header;
/// each record prints the detail band; the summary follows the last record once. A band that
/// does not fit above the bottom margin starts a new page; bands are never split. An empty
/// data set prints one detail with no record when printIfEmpty is on.
///
/// The engine keeps its own copy of the definition and settings; it touches no widget, so it
/// may run on any thread as long as its measurer may be used there.
class ReportEngine
{
public:
    /// measurer is not owned and must outlive the engine. issueDate is the date that system
    /// data prints (its time part is ignored).
    ReportEngine(ReportDefinition definition, const TextMeasurer& measurer,
                 RegionalSettings settings, TDateTime issueDate);

    /// Walks cursor from its first record to its end and hands each page to sink. Returns the
    /// number of pages handed over. Failures of the cursor or the sink propagate.
    int build(ReportCursor& cursor, const PageSink& sink) const;
    /// build into one PreparedReport, titled with the report title.
    PreparedReport buildReport(ReportCursor& cursor) const;

    /// Appends the primitives of band, placed with its top at top (millimetres from the top of
    /// the paper), to page. record gives the data-bound values (at eof: absent values).
    void placeBand(const ReportBand& band, double top, const ReportCursor& record,
                   PreparedPage& page) const;

    const ReportDefinition& definition() const { return m_definition; }

private:
    PreparedItem placeText(const ReportComponent& component, std::string text, double bandTop,
                           double bandWidth) const;
    std::string componentText(const ReportComponent& component, const ReportCursor& record) const;

    ReportDefinition m_definition;
    const TextMeasurer& m_measurer;
    RegionalSettings m_settings;
    TDateTime m_issueDate;
};

} // namespace vek
