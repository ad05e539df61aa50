#pragma once

#include "platform/core/report/ReportFont.h"

#include <optional>
#include <string>

namespace vek {

enum class ReportAlignment { Left, Right, Center };

/// One printable element of a band. Positions and sizes are millimetres from the band's
/// top-left corner. Texts are laid out on one line at their natural width: the designed width
/// only fixes the anchor (left edge, right edge or centre, after the alignment).
struct ReportComponent
{
    enum class Kind {
        Label,   ///< fixed caption
        DBText,  ///< a field of the report's cursor, optionally through a mask
        SysData, ///< fixed text followed by the date of the build
        Shape,   ///< rectangle
    };

    Kind kind = Kind::Label;
    std::string name;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    std::optional<ReportFont> font; ///< none: the report's default font
    ReportAlignment alignment = ReportAlignment::Left;
    bool alignToBand = false; ///< centre or right-align across the whole band instead
    bool transparent = true;  ///< opaque texts paint a rectangle of backgroundColor behind
    ReportColor backgroundColor = kReportWhite;
    std::string caption;   ///< Label; SysData: the text before the date (Windows-1252)
    std::string fieldName; ///< DBText
    std::string mask;      ///< DBText: number or date format, empty for the display text
    ReportColor penColor = kReportBlack;   ///< Shape outline
    double penWidth = 0.26;                ///< Shape outline, millimetres
    ReportColor brushColor = kReportWhite; ///< Shape fill
};

} // namespace vek
