#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/text/Base64.h"
#include "platform/core/text/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vek::detail {

/// Day number of 30 December 1899 (TDateTime 0) when 1 January 0001 is day 1.
inline constexpr std::int64_t kDayNumberOfDateTimeZero = 693594;
inline constexpr std::int64_t kMillisecondsPerDay = 86400000;

/// A TDateTime split into the packet's day number (1 January 0001 is 1) and milliseconds since
/// midnight, rounded to the millisecond but never past 23:59:59.999: the day is the value's own.
/// False when value is not finite or out of range.
bool splitDateTime(TDateTime value, std::int64_t& dayNumber, std::int64_t& milliseconds);
/// The TDateTime of a day number and the milliseconds of that day.
TDateTime joinDateTime(std::int64_t dayNumber, std::int64_t milliseconds);

/// The SUBTYPE name a blob type is written with ("Text" for ftMemo); empty for other types.
std::string_view blobSubtypeName(TFieldType type);
/// The blob type of a SUBTYPE name (case-insensitive); ftBlob for an unknown or empty name.
TFieldType blobTypeOfSubtype(std::string_view subtype);

/// 10 to the power (0 to 18).
std::int64_t powerOfTen(int exponent);

/// Decimal text of unscaled / 10^scale: optional "-", the whole digits ("0" when none), and for
/// scale > 0 a point and exactly scale decimals ("12.50").
std::string scaledToText(std::int64_t unscaled, int scale, char decimalPoint = '.');
/// Reads decimal text (optional sign, digits, optional point and digits) as a number times
/// 10^scale, rounding further decimals half away from zero. False when it is no such text or
/// the result does not fit 64 bits.
bool textToScaled(std::string_view text, int scale, std::int64_t& unscaled);

/// The data set's message for a packet that cannot be read: "Invalid data packet: <what>".
[[noreturn]] void packetError(const std::string& what);

/// One cell of a row as the writers take it: its value in the kind the field's type needs. A
/// value of another kind, or anything fail() is told, is a packet error naming the row (from 1)
/// and the field.
class CellValue
{
public:
    CellValue(const PacketField& field, const FieldValue& value, std::size_t row)
        : m_field(field), m_value(value), m_row(row)
    {}

    [[noreturn]] void fail(const std::string& what) const
    {
        packetError("row " + std::to_string(m_row + 1) + ", field '" + m_field.name + "': " + what);
    }
    /// A whole number; a Boolean as 0 or 1.
    std::int64_t whole() const
    {
        if (const auto* number = std::get_if<std::int64_t>(&m_value))
            return *number;
        if (const auto* flag = std::get_if<bool>(&m_value))
            return *flag ? 1 : 0;
        fail("a whole number is expected");
    }
    /// A double; a whole number converted.
    double real() const
    {
        if (const auto* number = std::get_if<double>(&m_value))
            return *number;
        if (const auto* number = std::get_if<std::int64_t>(&m_value))
            return static_cast<double>(*number);
        fail("a number is expected");
    }
    /// Text or bytes.
    const std::string& text() const
    {
        if (const auto* bytes = std::get_if<std::string>(&m_value))
            return *bytes;
        fail("text or bytes are expected");
    }

private:
    const PacketField& m_field;
    const FieldValue& m_value;
    std::size_t m_row;
};

/// The day number of a date (1 January 0001 is 1); false when the date does not exist.
bool dayNumberOf(int year, int month, int day, std::int64_t& dayNumber);

/// The row states and "not changed" values of an unmerged packet, resolved at its end into the
/// rows a data set shows.
class ChangeLog
{
public:
    /// sink is told what the change log holds (PacketSink::holding).
    explicit ChangeLog(PacketSink& sink) : m_sink(sink) {}

    void rowRead(std::uint8_t status)
    {
        // The statuses are kept from the first one that is not 0; rows before it are all 0.
        if (m_anyStatus) {
            m_statuses.push_back(status);
            // Told in steps, not a call per row.
            if (m_statuses.size() % 4096 == 0)
                m_sink.holding(4096);
        } else if (status != 0) {
            firstStatus(status);
        }
        ++m_rows;
    }
    void notChanged(std::size_t row, std::size_t field);
    /// One entry of CHANGE_LOG: row and its original, counted from 1.
    void original(std::uint64_t row, std::uint64_t original);
    void resolve(PacketSink& sink) const;

private:
    void firstStatus(std::uint8_t status);
    static std::uint64_t key(std::uint64_t row, std::size_t field) { return row << 16 | field; }

    PacketSink& m_sink;
    std::size_t m_rows = 0;
    std::vector<std::uint8_t> m_statuses; ///< empty while every status so far is 0
    std::unordered_set<std::uint64_t> m_notChanged;
    std::unordered_map<std::uint32_t, std::uint32_t> m_originals;
    bool m_anyStatus = false;
    bool m_hasChangeLog = false;
};

} // namespace vek::detail
