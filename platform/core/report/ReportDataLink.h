#pragma once

#include "platform/core/report/ReportCursor.h"

#include <functional>
#include <memory>

namespace vek {

/// How a report reaches its data set: a cursor of its own for each build, and what to do with
/// the data set once a build has walked it to its end.
struct ReportDataLink
{
    /// A fresh cursor over the data set's rows; called on the user-interface thread. The cursor
    /// may then be used on another thread while the data set is left unchanged.
    std::function<std::unique_ptr<ReportCursor>()> openCursor;
    /// Called on the user-interface thread after each complete build (may be empty).
    std::function<void()> afterBuild;
};

} // namespace vek
