/*
 * Lookups by kind and by name are linear scans that stop at the first match, so a duplicate found
 * later stays hidden. The report-wide component search asks each band in list order.
 */
#include "platform/core/report/ReportDefinition.h"

namespace vek {

ReportComponent* ReportBand::component(const std::string& componentName)
{
    for (ReportComponent& candidate : components) {
        if (candidate.name == componentName)
            return &candidate;
    }
    return nullptr;
}

const ReportComponent* ReportBand::component(const std::string& componentName) const
{
    // The cast only reuses the non-const search, which changes nothing; the result goes back to
    // const on return.
    return const_cast<ReportBand*>(this)->component(componentName);
}

const ReportBand* ReportDefinition::band(ReportBandKind kind) const
{
    for (const ReportBand& candidate : bands) {
        if (candidate.kind == kind)
            return &candidate;
    }
    return nullptr;
}

ReportComponent* ReportDefinition::component(const std::string& name)
{
    for (ReportBand& candidate : bands) {
        if (ReportComponent* found = candidate.component(name))
            return found;
    }
    return nullptr;
}

const ReportComponent* ReportDefinition::component(const std::string& name) const
{
    return const_cast<ReportDefinition*>(this)->component(name);
}

} // namespace vek
