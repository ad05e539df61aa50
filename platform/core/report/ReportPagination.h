#pragma once

#include "platform/core/report/ReportPageSettings.h"

namespace vek {

/// Small rules of laying bands out on pages. Lengths are millimetres from the top of the
/// paper.

/// Where the first band of a page starts: the top margin.
double pageContentTop(const ReportPageSettings& page);
/// The lowest point a band may reach: the page height less the bottom margin.
double pageContentBottom(const ReportPageSettings& page);
/// Whether a band of height, starting at top, ends on or above bottom. A tiny tolerance keeps
/// sums of decimal heights from refusing an exact fit.
bool bandFits(double top, double height, double bottom);
/// Whether a band of height must go to a new page instead of at top: it does not fit above
/// bottom and the page already holds a band other than its page header. On a page with no
/// such band it is placed anyway (a band taller than the page is cut by the paper), so that
/// building always ends.
bool startsNewPage(double top, double height, double bottom, bool pageHasBody);

} // namespace vek
