/*
 * Derives the usable page size from paper, orientation and margins: landscape Letter with 10 mm
 * side margins is 279.4 wide and 259.4 printable.
 */
#include "platform/core/report/ReportPageSettings.h"

namespace vek {

double ReportPageSettings::pageWidth() const
{
    return orientation == ReportOrientation::Portrait ? paperWidth : paperLength;
}

double ReportPageSettings::pageHeight() const
{
    return orientation == ReportOrientation::Portrait ? paperLength : paperWidth;
}

double ReportPageSettings::printableWidth() const
{
    return pageWidth() - leftMargin - rightMargin;
}

} // namespace vek
