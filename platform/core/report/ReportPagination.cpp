/*
 * Computes the vertical limits of a page and decides when a band must move to the next one.
 */
#include "platform/core/report/ReportPagination.h"

namespace vek {
namespace {

// In millimetres: a band ending at 269.4000001 still fits a bottom of 269.4.
constexpr double kTolerance = 1e-6;

} // namespace

double pageContentTop(const ReportPageSettings& page)
{
    return page.topMargin;
}

double pageContentBottom(const ReportPageSettings& page)
{
    return page.pageHeight() - page.bottomMargin;
}

bool bandFits(double top, double height, double bottom)
{
    return top + height <= bottom + kTolerance;
}

bool startsNewPage(double top, double height, double bottom, bool pageHasBody)
{
    return pageHasBody && !bandFits(top, height, bottom);
}

} // namespace vek
