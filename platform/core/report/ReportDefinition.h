#pragma once

#include "platform/core/report/ReportBand.h"
#include "platform/core/report/ReportPageSettings.h"

#include <vector>

namespace vek {

/// A banded report: its page settings and its bands. At most one band of each kind is used.
struct ReportDefinition
{
    ReportPageSettings page;
    std::vector<ReportBand> bands;
    bool printIfEmpty = true;          ///< an empty data set still prints one empty detail
    bool firstPageHeader = true;       ///< the page header is printed on the first page too

    /// The band of that kind; nullptr when the report has none.
    const ReportBand* band(ReportBandKind kind) const;
    /// The component of that name in any band; nullptr when there is none.
    ReportComponent* component(const std::string& name);
    const ReportComponent* component(const std::string& name) const;
};

} // namespace vek
