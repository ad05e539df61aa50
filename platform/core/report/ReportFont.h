#pragma once

#include <cstdint>
#include <string>

namespace vek {

/// A colour as the platform stores it: red in the low byte, then green, then blue.
using ReportColor = std::uint32_t;

constexpr ReportColor kReportBlack = 0x000000;
constexpr ReportColor kReportWhite = 0xFFFFFF;
constexpr ReportColor kReportRed = 0x0000FF;

constexpr int redOf(ReportColor color) { return static_cast<int>(color & 0xFF); }
constexpr int greenOf(ReportColor color) { return static_cast<int>((color >> 8) & 0xFF); }
constexpr int blueOf(ReportColor color) { return static_cast<int>((color >> 16) & 0xFF); }

/// A font of the report: family, size in points, style and colour.
struct ReportFont
{
    std::string family = "Arial";
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    ReportColor color = kReportBlack;

    bool operator==(const ReportFont&) const = default;
};

} // namespace vek
