#pragma once

#include "platform/core/report/ReportFont.h"

#include <string>

namespace vek {

enum class ReportOrientation { Portrait, Landscape };

/// What the report asks of the printer. Zero means "left to the printer" for the quality,
/// collation and colour; first and last page 0 mean all pages.
struct ReportPrinterSettings
{
    int copies = 1;
    bool duplex = false;
    int firstPage = 0;
    int lastPage = 0;
    int outputBin = 0; ///< 0: automatic
    int printQuality = 0;
    int collate = 0;
    int colorOption = 0;
};

/// Paper, margins and defaults of a report. Lengths are millimetres; the paper size is given
/// for portrait and swapped for landscape.
struct ReportPageSettings
{
    std::string paperName = "Letter";
    double paperWidth = 215.9;
    double paperLength = 279.4;
    ReportOrientation orientation = ReportOrientation::Portrait;
    double topMargin = 10;
    double bottomMargin = 10;
    double leftMargin = 10;
    double rightMargin = 10;
    ReportFont font;
    std::string title; ///< caption of the preview and name of the print job; never printed
    ReportPrinterSettings printer;

    double pageWidth() const;
    double pageHeight() const;
    double printableWidth() const;
};

} // namespace vek
