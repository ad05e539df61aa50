#pragma once

#include "platform/core/report/PreparedItem.h"
#include "platform/core/report/ReportBand.h"

#include <string>
#include <vector>

namespace vek {

/// Where a band landed on a page (millimetres from the top of the paper).
struct PlacedBand
{
    std::string name;
    ReportBandKind kind = ReportBandKind::Detail;
    double top = 0;
    double height = 0;

    bool operator==(const PlacedBand&) const = default;
};

/// A built page: its size and the primitives to draw, in painting order.
struct PreparedPage
{
    int number = 1; ///< from 1
    double width = 0;
    double height = 0;
    std::vector<PlacedBand> bands;
    std::vector<PreparedItem> items;

    bool operator==(const PreparedPage&) const = default;
};

} // namespace vek
