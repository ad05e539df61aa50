#pragma once

#include "platform/core/report/ReportValue.h"

#include <string>

namespace vek {

/// The narrow view of a data set that the report engine walks. A build owns its cursor and
/// calls it from one thread only; a cursor never touches a widget.
class ReportCursor
{
public:
    virtual ~ReportCursor() = default;
    /// Moves to the first record; on an empty data set eof() is true afterwards.
    virtual void first() = 0;
    /// Moves to the next record; past the last one eof() becomes true.
    virtual void next() = 0;
    virtual bool eof() const = 0;
    /// The value of the named field of the current record; a null value of the field's type at
    /// eof. Throws when the data set has no such field.
    virtual ReportValue field(const std::string& name) const = 0;
};

} // namespace vek
