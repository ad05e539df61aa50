#pragma once

#include "platform/core/text/DateTime.h"

#include <cstdint>
#include <string>

namespace vek {

/// One field value as a report reads it through its cursor: the field's type and, unless the
/// value is absent (no current record, or a field left empty), the value.
struct ReportValue
{
    enum class Kind { Unknown, Integer, Float, Date, DateTime, Time, String };

    Kind kind = Kind::Unknown;
    bool isNull = true;
    std::int64_t integer = 0;
    double number = 0; ///< Float, and the TDateTime of Date, DateTime and Time
    std::string text;  ///< String (Windows-1252)

    /// An absent value of unknown type.
    static ReportValue null() { return {}; }
    /// An absent value of a field of that type.
    static ReportValue nullOf(Kind kind) { return {kind, true, 0, 0, {}}; }
    static ReportValue ofInteger(std::int64_t value) { return {Kind::Integer, false, value, 0, {}}; }
    static ReportValue ofFloat(double value) { return {Kind::Float, false, 0, value, {}}; }
    static ReportValue ofDate(TDateTime value) { return {Kind::Date, false, 0, value, {}}; }
    static ReportValue ofDateTime(TDateTime value) { return {Kind::DateTime, false, 0, value, {}}; }
    static ReportValue ofTime(TDateTime value) { return {Kind::Time, false, 0, value, {}}; }
    static ReportValue ofString(std::string value)
    {
        return {Kind::String, false, 0, 0, std::move(value)};
    }
};

} // namespace vek
