#pragma once

#include "platform/core/report/ReportComponent.h"
#include "platform/core/report/ReportFont.h"

#include <string>

namespace vek {

/// One positioned primitive of a built page. Coordinates are millimetres from the top-left
/// corner of the paper.
struct PreparedItem
{
    enum class Kind {
        Text,      ///< one line of text whose box is x, y, width (the measured one), height
        Rectangle, ///< outline of penWidth in penColor, filled with brushColor when filled
    };

    Kind kind = Kind::Text;
    std::string name; ///< the component it came from (empty for band backgrounds)
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    /// Text: the x of the edge that the alignment keeps (left edge, right edge or centre).
    double anchor = 0;
    ReportAlignment alignment = ReportAlignment::Left;
    std::string text; ///< Windows-1252
    ReportFont font;
    bool opaque = false; ///< Text: paint backgroundColor behind the text box first
    ReportColor backgroundColor = kReportWhite;
    ReportColor penColor = kReportBlack;
    double penWidth = 0; ///< 0: no outline
    bool filled = false;
    ReportColor brushColor = kReportWhite;

    bool operator==(const PreparedItem&) const = default;
};

} // namespace vek
