#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "platform/core/text/Base64.h"
#include "platform/core/text/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::detail {

/// Day number of 30 December 1899 (TDateTime 0) when 1 January 0001 is day 1.
inline constexpr std::int64_t kDayNumberOfDateTimeZero = 693594;
inline constexpr std::int64_t kMillisecondsPerDay = 86400000;

/// A TDateTime split into the packet's day number (1 January 0001 is 1) and milliseconds since
/// midnight, rounded to the millisecond. False when value is not finite or out of range.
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

/// Windows-1252 byte of a Unicode code point; "?" for one that Windows-1252 lacks.
char cp1252OfCodePoint(std::uint32_t codePoint);
/// Appends the UTF-8 form of Windows-1252 text.
void appendUtf8OfCp1252(std::string& out, std::string_view text);

/// The data set's message for a packet that cannot be read: "Invalid data packet: <what>".
[[noreturn]] void packetError(const std::string& what);

} // namespace vek::detail
