#pragma once

#include "platform/core/report/PreparedPage.h"
#include "platform/core/report/ReportPageSettings.h"

#include <string>
#include <vector>

namespace vek {

/// A built report: what the preview shows, what is printed and what is saved.
struct PreparedReport
{
    std::string title;
    ReportPageSettings page;
    std::vector<PreparedPage> pages;
};

} // namespace vek
