/*
 * Turns a decoded data packet into text, as JSON for programs or an aligned table for a terminal,
 * and gets such a packet from raw bytes that may be zlib-compressed. Both writers walk the fields
 * and rows and pass each value through show, which returns its text and its kind; the kind then
 * decides quoting in the JSON and alignment in the table. Text bytes are converted from
 * Windows-1252 before they are escaped or measured. No state is kept between calls.
 */
#include "tools/PacketTool.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/text/Base64.h"
#include "platform/core/text/Cp1252.h"
#include "platform/core/text/DateTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vek::tool {
namespace {

} // namespace

std::string utf8(std::string_view text)
{
    return cp1252ToUtf8(text);
}

namespace {

// Pads with zeros on the left and never cuts: 7 at width 2 gives "07", 12345 at width 4 stays
// "12345". The size test comes before the subtraction because that is unsigned and would wrap for
// a text longer than width.
std::string digits(int value, int width)
{
    std::string text = std::to_string(value);
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0,
                       '0') +
           text;
}

std::string dateText(TDateTime value)
{
    const DateParts date = decodeDate(value);
    return digits(date.year, 4) + "-" + digits(date.month, 2) + "-" + digits(date.day, 2);
}

std::string timeText(TDateTime value)
{
    const TimeParts time = decodeTime(value);
    return digits(time.hour, 2) + ":" + digits(time.minute, 2) + ":" + digits(time.second, 2) +
           "." + digits(time.millisecond, 3);
}

// How a floating-point number is written: every digit it needs to read back as the same double
// (JSON, for programs), or as a person reads it, to 15 significant digits as the screen and the
// report show numbers (the table): the sum 195.36 held one step below it is 195.35999999999999
// in the one and 195.36 in the other.
enum class Digits { RoundTrip, Fifteen };

std::string numberText(double value, Digits digits)
{
    // NaN is asked for first: it compares false with 0, so the sign test alone would call it
    // "Infinity".
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : value < 0 ? "-Infinity" : "Infinity";
    char buffer[32];
    const auto result =
        digits == Digits::RoundTrip
            ? std::to_chars(buffer, buffer + sizeof buffer, value)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // to_chars writes no terminating null, so the end it returns sets the length.
    return std::string(buffer, result.ptr);
}

enum class Shown { Null, Number, Text, Boolean };

// A value's text (UTF-8) and how JSON writes it.
Shown show(const PacketField& field, const FieldValue& value, std::string& out,
           Digits digits = Digits::RoundTrip)
{
    // out is left untouched for null. Callers that reuse one string must look at the returned kind
    // first, or they would print the previous value again.
    if (std::holds_alternative<std::monostate>(value))
        return Shown::Null;
    if (const auto* flag = std::get_if<bool>(&value)) {
        out = *flag ? "true" : "false";
        return Shown::Boolean;
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        // Whether an integer is a scaled decimal is known only from the field: Decimal fields go
        // through decimalText with the field's scale, other integers are printed as they are.
        out = valueKindOf(field.type) == ValueKind::Decimal ? decimalText(*whole, field.scale)
                                                            : std::to_string(*whole);
        return Shown::Number;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        // Dates, times and plain numbers all arrive as a double, so the field type alone tells
        // them apart.
        switch (valueKindOf(field.type)) {
        case ValueKind::Date:
            out = dateText(*number);
            return Shown::Text;
        case ValueKind::Time:
            out = timeText(*number);
            return Shown::Text;
        case ValueKind::DateTime:
            out = dateText(*number) + "T" + timeText(*number);
            return Shown::Text;
        default:
            out = numberText(*number, digits);
            // JSON has no number form for NaN or the infinities. As Text they come out quoted, and
            // in the table they don't make a column right-aligned.
            return std::isfinite(*number) ? Shown::Number : Shown::Text;
        }
    }
    const std::string& bytes = std::get<std::string>(value);
    // String values that are neither text nor a text blob may hold any bytes, so they become
    // Base64 instead of being converted as characters.
    const bool text = valueKindOf(field.type) == ValueKind::Text || isTextBlobType(field.type);
    out = text ? utf8(bytes) : toBase64(bytes);
    return Shown::Text;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace

std::string packetJson(const DataPacket& packet)
{
    std::string out = "{\"fields\": [";
    for (std::size_t f = 0; f < packet.fields.size(); ++f) {
        const PacketField& field = packet.fields[f];
        out += f ? ", " : "";
        out += "{\"name\": " + jsonString(utf8(field.name)) +
               ", \"type\": " + jsonString(fieldTypeName(field.type)) +
               ", \"size\": " + std::to_string(field.size) + "}";
    }
    out += "], \"rows\": [";
    std::string text;
    for (std::size_t r = 0; r < packet.rows.size(); ++r) {
        out += r ? ",\n  [" : "\n  [";
        // Values pair with fields by position, so each row needs a value for every field.
        for (std::size_t f = 0; f < packet.fields.size(); ++f) {
            out += f ? ", " : "";
            switch (show(packet.fields[f], packet.rows[r][f], text)) {
            case Shown::Null:
                out += "null";
                break;
            case Shown::Text:
                out += jsonString(text);
                break;
            default:
                out += text;
            }
        }
        out += "]";
    }
    // Without rows the array closes on the same line, giving "rows": [].
    out += packet.rows.empty() ? "]}\n" : "\n]}\n";
    return out;
}

namespace {

// Characters on the terminal of UTF-8 text (every character one column).
std::size_t columns(std::string_view text)
{
    // Counts the bytes that start a character and skips UTF-8 continuation bytes (10xxxxxx): "São"
    // is 4 bytes but 3 columns.
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// Control characters would break the table's lines.
std::string oneLine(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20)
            out += '?';
        else
            out += c;
    }
    return out;
}

} // namespace

// Works in two passes, since a column's width is known only after all its cells are text: the
// first fills cells and widths, the second pads and writes.
std::string packetTable(const DataPacket& packet)
{
    const std::size_t count = packet.fields.size();
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> names, types;
    for (const auto& field : packet.fields) {
        names.push_back(oneLine(utf8(field.name)));
        std::string type(fieldTypeName(field.type));
        // A Decimal of size 15 and scale 2 has "(15,2)" added to its type name; other types show a
        // size only when it is above 0.
        if (valueKindOf(field.type) == ValueKind::Decimal)
            type += "(" + std::to_string(field.size) + "," + std::to_string(field.scale) + ")";
        else if (field.size > 0)
            type += "(" + std::to_string(field.size) + ")";
        types.push_back(type);
    }
    std::vector<std::size_t> widths(count);
    std::vector<bool> rightAligned(count, false);
    for (std::size_t f = 0; f < count; ++f)
        widths[f] = std::max(columns(names[f]), columns(types[f]));
    std::string text;
    for (const auto& row : packet.rows) {
        std::vector<std::string> line;
        for (std::size_t f = 0; f < count; ++f) {
            const Shown shown = show(packet.fields[f], row[f], text, Digits::Fifteen);
            line.push_back(shown == Shown::Null ? "NULL" : oneLine(text));
            // One number is enough to right-align the whole column, its NULL cells included; the
            // heading lines stay left-aligned.
            if (shown == Shown::Number)
                rightAligned[f] = true;
            widths[f] = std::max(widths[f], columns(line.back()));
        }
        cells.push_back(std::move(line));
    }
    std::string out;
    const auto cell = [&](const std::string& value, std::size_t f, bool right) {
        // widths[f] is the maximum over the name, the type and each cell, so this unsigned
        // subtraction can't wrap. A left-aligned last column gets no padding, which avoids
        // trailing spaces.
        const std::string pad(widths[f] - columns(value), ' ');
        out += f ? "  " : "";
        out += right ? pad + value : value + (f + 1 < count ? pad : "");
    };
    for (std::size_t f = 0; f < count; ++f)
        cell(names[f], f, false);
    out += "\n";
    for (std::size_t f = 0; f < count; ++f)
        cell(types[f], f, false);
    out += "\n";
    for (std::size_t f = 0; f < count; ++f)
        cell(std::string(widths[f], '-'), f, false);
    out += "\n";
    for (const auto& line : cells) {
        for (std::size_t f = 0; f < count; ++f)
            cell(line[f], f, rightAligned[f]);
        out += "\n";
    }
    out += std::to_string(packet.rows.size()) + (packet.rows.size() == 1 ? " row\n" : " rows\n");
    return out;
}

// Bytes are inflated only when both tests below agree; otherwise they go to readPacket unchanged.
// A limit of 0 becomes the largest size_t for inflateZlib, while readPacket gets the 0 itself.
DataPacket loadPacket(std::string bytes, std::size_t limit)
{
    // A compressed answer: the packet inside the zlib stream, inflated within the limit.
    if (looksLikeZlib(bytes) && detectPacketEncoding(bytes) == PacketEncoding::Xml)
        bytes = inflateZlib(bytes, limit > 0 ? limit : static_cast<std::size_t>(-1));
    return readPacket(bytes, limit);
}

} // namespace vek::tool
