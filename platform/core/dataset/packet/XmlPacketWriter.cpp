/*
 * Builds the XML text of a client data set packet by appending piece after piece to one string.
 * Field types are checked first, then the declaration, the field metadata, the parameters and the
 * rows follow. Writing the metadata also settles a unique attribute name for each field, and the
 * rows look those names up by field index, so the metadata has to come first. NULL values are left
 * out; the others become attributes, formatted by the value kind of their field. Problems and an
 * exceeded limit leave as exceptions, so a caller never receives partial text.
 */
#include "platform/core/dataset/packet/PacketWriter.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"
#include "platform/core/dataset/packet/Packet_p.h"
#include "platform/core/text/Cp1252.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace vek {
namespace {

using detail::packetError;

// Appends text escaped for an attribute value: the five markup characters, CR, LF, tab and
// backslash as references, so that no raw ">" reaches a reader that looks for it blindly.
void appendEscaped(std::string& out, std::string_view text, bool utf8)
{
    // Works byte by byte, which is enough because a Windows-1252 character is a single byte; with
    // utf8, bytes from 0x80 up are converted one at a time.
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\r':
            out += "&#013;";
            break;
        case '\n':
            out += "&#010;";
            break;
        case '\t':
            out += "&#009;";
            break;
        case '\\':
            out += "&#092;";
            break;
        default:
            if (utf8 && static_cast<unsigned char>(c) >= 0x80)
                appendCp1252AsUtf8(out, std::string_view(&c, 1));
            else
                out += c;
        }
    }
}

// string.uni: characters outside ASCII as decimal references in code-page mode.
void appendWideEscaped(std::string& out, std::string_view text, bool utf8)
{
    if (utf8) {
        appendEscaped(out, text, true);
        return;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            appendEscaped(out, std::string_view(&c, 1), false);
            continue;
        }
        // The code point is written, not the byte: 0x80, the euro sign, becomes "&#8364;", and
        // 0xE9 becomes "&#233;".
        char digits[8];
        const auto written = std::to_chars(digits, digits + sizeof digits,
                                           static_cast<unsigned>(cp1252ToUnicode(byte)));
        const auto length = static_cast<std::size_t>(written.ptr - digits);
        out += "&#";
        if (length < 3)
            out.append(3 - length, '0');
        out.append(digits, length);
        out += ';';
    }
}

// Swaps each listed character for one underscore, so "Price ($)" becomes "Price____". Different
// names can end up equal ("A B" and "A#B" both give "A_B"); writeFields sorts that out.
std::string sanitizedName(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        if (c == ' ' || c == '(' || c == ')' || c == '#' || c == '*' || c == '!' || c == '$' ||
            c == '%' || c == '?')
            c = '_';
    return result;
}

// Tells whether a name can be an attribute name as it stands. It takes Windows-1252 bytes, before
// any conversion: bytes from 0x80 up pass only with utf8, so a name with an umlaut is kept there
// but replaced in code-page mode.
bool isXmlName(std::string_view name, bool utf8)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' ||
                        (utf8 && byte >= 0x80);
        if (!ok)
            return false;
    }
    // XML lets no name start with a digit, a point or a hyphen, though they may follow later.
    const char first = name[0];
    return !(first >= '0' && first <= '9') && first != '.' && first != '-';
}

void appendNumber(std::string& out, std::int64_t value)
{
    // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Pads with zeros on the left up to width: 7 in width 2 gives "07". Longer numbers are written
// whole. The value must not be negative, as the zeros would land before the minus sign.
void appendDigits(std::string& out, std::int64_t value, int width)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const auto length = static_cast<int>(result.ptr - buffer);
    if (length < width)
        out.append(static_cast<std::size_t>(width - length), '0');
    out.append(buffer, result.ptr);
}

void appendDate(std::string& out, std::int64_t day)
{
    // Goes through a TDateTime to get the calendar parts, written as yyyymmdd without separators:
    // day 693594 gives "18991230".
    const DateParts date = decodeDate(detail::joinDateTime(day, 0));
    appendDigits(out, date.year, 4);
    appendDigits(out, date.month, 2);
    appendDigits(out, date.day, 2);
}

// hh:nn: and the milliseconds within the minute in five digits.
void appendTime(std::string& out, std::int64_t ms)
{
    // 45296789 ms, which is 12:34:56.789, gives "12:34:56789". The hours are not wrapped at 24, so
    // ms has to lie within one day.
    appendDigits(out, ms / 3600000, 2);
    out += ':';
    appendDigits(out, ms / 60000 % 60, 2);
    out += ':';
    appendDigits(out, ms % 60000, 5);
}

// The fieldtype a field is declared with. Several types share a token, such as ftInteger with
// ftAutoInc and ftFloat with ftCurrency; the SUBTYPE from writeProperties tells them apart. The
// default serves bytes and blobs, since write has already refused types a packet cannot hold.
const char* tokenOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
        return "i2";
    case ftInteger:
    case ftAutoInc:
        return "i4";
    case ftWord:
        return "ui2";
    case ftLargeint:
        return "i8";
    case ftBoolean:
        return "boolean";
    case ftFloat:
    case ftCurrency:
        return "r8";
    case ftBCD:
        return "fixed";
    case ftFMTBcd:
        return "fixedFMT";
    case ftDate:
        return "date";
    case ftTime:
        return "time";
    case ftDateTime:
        return "dateTime";
    case ftTimeStamp:
        return "SQLdateTime";
    case ftString:
    case ftFixedChar:
    case ftGuid:
        return "string";
    case ftWideString:
        return "string.uni";
    default:
        return "bin.hex";
    }
}

// Holds the state of one run. write moves the text out and the attribute names pile up, so each
// packet needs a writer of its own.
class XmlPacketWriter
{
public:
    XmlPacketWriter(const DataPacket& packet, bool utf8, std::size_t limit)
        : m_packet(packet), m_utf8(utf8), m_limit(limit)
    {}

    std::string write()
    {
        for (const auto& field : m_packet.fields)
            if (!isPacketFieldType(field.type))
                packetError("field '" + field.name + "' is of type " +
                            std::string(fieldTypeName(field.type)) +
                            ", which a packet cannot hold");
        // Only a guess to save reallocations; the string still grows when it is too low. 10 fields
        // and 1000 rows give 896 + 1000 * 248 = 248896 bytes.
        std::size_t estimate = 256 + m_packet.fields.size() * 64;
        if (!m_packet.rows.empty())
            estimate += m_packet.rows.size() * (8 + m_packet.fields.size() * 24);
        // Keeps a packet with many rows from reserving far more memory than the limit would let it
        // fill.
        if (m_limit > 0)
            estimate = std::min(estimate, m_limit + 1);
        m_out.reserve(estimate);
        m_out += m_utf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                        : "<?xml version=\"1.0\" standalone=\"yes\"?>";
        m_out += "  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
        writeFields();
        m_out += "</FIELDS>";
        if (m_packet.lcid > 0) {
            m_out += "<PARAMS LCID=\"";
            appendNumber(m_out, m_packet.lcid);
            m_out += "\"/>";
        } else {
            m_out += "<PARAMS/>";
        }
        m_out += "</METADATA><ROWDATA>";
        for (std::size_t r = 0; r < m_packet.rows.size(); ++r)
            writeRow(r);
        m_out += "</ROWDATA></DATAPACKET>";
        // writeRow checks only after a value, so this covers the metadata, rows holding nothing
        // but NULL and the closing tags.
        checkLimit();
        return std::move(m_out);
    }

private:
    void writeFields()
    {
        // Names taken so far, before conversion to UTF-8, so they compare with the names still to
        // come. Case counts: "Name" and "NAME" are two names.
        std::set<std::string> used;
        for (std::size_t i = 0; i < m_packet.fields.size(); ++i) {
            const PacketField& field = m_packet.fields[i];
            if (field.name.empty())
                packetError("field " + std::to_string(i + 1) + " has an empty name");
            std::string attrName = sanitizedName(field.name);
            // With fields "A B" and "A#B", the second also cleans to "A_B" and becomes "xF2", or
            // "xF2_1" when the first field is itself called "xF2".
            if (!isXmlName(attrName, m_utf8) || used.count(attrName)) {
                // A name of its own: "xF" and the field's number, then more digits while
                // another field already has it.
                attrName = "xF" + std::to_string(i + 1);
                for (int extra = 1; used.count(attrName); ++extra)
                    attrName = "xF" + std::to_string(i + 1) + "_" + std::to_string(extra);
            }
            used.insert(attrName);
            if (m_utf8) {
                // Names are written, and found in the rows, in the document's encoding.
                std::string encoded;
                appendCp1252AsUtf8(encoded, attrName);
                attrName = std::move(encoded);
            }
            m_out += "<FIELD ";
            // Keeps the real name whenever the attribute name differs. In UTF-8 mode that includes
            // any name outside ASCII, as the converted bytes no longer equal the field's own.
            if (attrName != field.name) {
                m_out += "fieldname=\"";
                appendEscaped(m_out, field.name, m_utf8);
                m_out += "\" ";
            }
            m_out += "attrname=\"";
            // Needs no escaping: isXmlName lets no markup character through, and the "xF" names
            // have none.
            m_out += attrName;
            m_out += "\" fieldtype=\"";
            m_out += tokenOf(field.type);
            m_out += '"';
            if (field.attributes & PacketFieldReadOnly)
                m_out += " readonly=\"true\"";
            if (field.attributes & PacketFieldRequired)
                m_out += " required=\"true\"";
            if (field.attributes & PacketFieldHidden)
                m_out += " hidden=\"true\"";
            if (field.attributes & PacketFieldLink)
                m_out += " linkfield=\"true\"";
            writeProperties(field);
            m_out += "/>";
            m_attrNames.push_back(std::move(attrName));
        }
    }

    // Adds the type's attributes inside the FIELD tag that writeFields has open, hence the leading
    // space in each.
    void writeProperties(const PacketField& field)
    {
        const auto subtype = [&](std::string_view name) {
            m_out += " SUBTYPE=\"";
            m_out += name;
            m_out += '"';
        };
        const auto width = [&](std::int64_t value) {
            m_out += " WIDTH=\"";
            appendNumber(m_out, value);
            m_out += '"';
        };
        switch (field.type) {
        case ftString:
            if (field.size > 0)
                width(field.size);
            break;
        case ftFixedChar:
        case ftGuid:
            subtype(field.type == ftFixedChar ? "FixedChar" : "Guid");
            if (field.size > 0)
                width(field.size);
            break;
        case ftWideString:
            if (field.size > 0)
                width(std::int64_t{field.size} * 2);
            break;
        case ftAutoInc:
            subtype("Autoinc");
            break;
        case ftCurrency:
            subtype("Money");
            break;
        case ftBCD:
        case ftFMTBcd:
            m_out += " DECIMALS=\"";
            appendNumber(m_out, field.scale);
            m_out += '"';
            // Sizes 1 to 31 are written as they are; anything else, such as 0 or 40, becomes 32.
            width(field.size > 0 && field.size < 32 ? field.size : 32);
            break;
        case ftBytes:
            if (field.size <= 0)
                packetError("field '" + field.name + "' of fixed bytes needs a size");
            width(field.size);
            break;
        case ftVarBytes:
            subtype("Binary");
            width(field.size > 0 ? field.size : 1);
            break;
        default:
            // Blob types get their SUBTYPE here; for types without one the name is empty and
            // nothing is added.
            if (const std::string_view name = detail::blobSubtypeName(field.type); !name.empty())
                subtype(name);
            break;
        }
    }

    void writeRow(std::size_t r)
    {
        const PacketRow& row = m_packet.rows[r];
        // Checked before the loop, because f indexes the row, the fields and m_attrNames alike.
        if (row.size() != m_packet.fields.size())
            packetError("row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                        " values for " + std::to_string(m_packet.fields.size()) + " fields");
        m_out += "<ROW";
        for (std::size_t f = 0; f < row.size(); ++f) {
            if (std::holds_alternative<std::monostate>(row[f]))
                continue; // NULL: no attribute
            m_out += ' ';
            m_out += m_attrNames[f];
            m_out += "=\"";
            writeValue(m_packet.fields[f], row[f], r);
            m_out += '"';
            // Checked value by value: escaped, one row may take several times its bytes.
            checkLimit();
        }
        m_out += "/>";
    }

    // Throws once the text is longer than the limit; exactly the limit still passes, and 0 turns
    // the check off.
    void checkLimit() const
    {
        if (m_limit > 0 && m_out.size() > m_limit)
            throw EAnswerTooLarge(m_limit);
    }

    void writeValue(const PacketField& field, const FieldValue& value, std::size_t row)
    {
        // The lambdas read the value only in the case that needs it, and a value of the wrong kind
        // then fails with its row and field named.
        const detail::CellValue cell(field, value, row);
        const auto fail = [&](const std::string& what) { cell.fail(what); };
        const auto whole = [&] { return cell.whole(); };
        const auto real = [&] { return cell.real(); };
        const auto text = [&]() -> const std::string& { return cell.text(); };
        switch (valueKindOf(field.type)) {
        case ValueKind::Whole:
            appendNumber(m_out, whole());
            break;
        case ValueKind::Truth: {
            const auto* flag = std::get_if<bool>(&value);
            // Whole numbers are taken as well: 0 is FALSE, any other is TRUE.
            m_out += (flag ? *flag : whole() != 0) ? "TRUE" : "FALSE";
            break;
        }
        case ValueKind::Real: {
            const double number = real();
            // to_chars would write "inf" or "nan" here, which are not numbers in the packet.
            if (!std::isfinite(number))
                fail("the number is not finite");
            // The shortest text that reads back as the same double.
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
            m_out.append(buffer, result.ptr);
            break;
        }
        case ValueKind::Decimal:
            // The value is the unscaled number: 1250 with scale 2 gives "12.50".
            m_out += detail::scaledToText(whole(), field.scale);
            break;
        case ValueKind::Time: {
            std::int64_t day, ms;
            // Only the time of day is written; the day is dropped, so 45000.5 gives "12:00:00000".
            if (!detail::splitDateTime(real(), day, ms))
                fail("the date is out of range");
            appendTime(m_out, ms);
            break;
        }
        case ValueKind::Date:
        case ValueKind::DateTime: {
            std::int64_t day, ms;
            // Days 1 to 3652059 run from 1 January 0001 to 31 December 9999, the years that fit
            // four digits.
            if (!detail::splitDateTime(real(), day, ms) || day < 1 || day > 3652059)
                fail("the date is out of range");
            appendDate(m_out, day);
            // Midnight is written as the date alone, and ftDate drops any time: as ftDateTime,
            // 45000.5 gives "20230315T12:00:00000" and 45000 gives "20230315".
            if (field.type != ftDate && ms != 0) {
                m_out += 'T';
                appendTime(m_out, ms);
            }
            break;
        }
        case ValueKind::Text:
            if (field.type == ftWideString)
                appendWideEscaped(m_out, text(), m_utf8);
            else
                appendEscaped(m_out, text(), m_utf8);
            break;
        case ValueKind::Bytes:
        case ValueKind::None:
            // Text blobs stay readable as escaped text; other bytes go out as Base64, although
            // their token is "bin.hex".
            if (isTextBlobType(field.type))
                appendEscaped(m_out, text(), m_utf8);
            else
                m_out += toBase64(text());
            break;
        }
    }

    // Not copied, so the packet has to outlive the writer.
    const DataPacket& m_packet;
    bool m_utf8;
    std::size_t m_limit;
    std::string m_out;
    // Attribute names in the document's encoding, one per field in field order.
    std::vector<std::string> m_attrNames;
};

} // namespace

std::string writeXmlPacket(const DataPacket& packet, bool utf8, std::size_t limit)
{
    return XmlPacketWriter(packet, utf8, limit).write();
}

} // namespace vek
