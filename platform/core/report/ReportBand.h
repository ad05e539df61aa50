#pragma once

#include "platform/core/report/ReportComponent.h"

#include <string>
#include <vector>

namespace vek {

enum class ReportBandKind { PageHeader, Detail, Summary };

/// A horizontal strip of the report of fixed height, spanning the printable width. Its
/// components are painted in list order, so a later one covers an earlier one.
struct ReportBand
{
    ReportBandKind kind = ReportBandKind::Detail;
    std::string name;
    double height = 0; ///< millimetres
    ReportColor color = kReportWhite;
    bool transparent = false;
    std::vector<ReportComponent> components;

    /// The component of that name; nullptr when there is none.
    ReportComponent* component(const std::string& componentName);
    const ReportComponent* component(const std::string& componentName) const;
};

} // namespace vek
