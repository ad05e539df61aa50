/*
 * Serialises a DataPacket into one byte string: a header, a descriptor per field, the packet's own
 * properties, then the rows. The descriptors are all computed before a byte is written, because
 * the header's version depends on the kinds in use and each length prefix on the longest value of
 * its column. The same descriptors then steer writeValue, so what a descriptor announces and what
 * the rows contain must change together. Output goes through Out, low byte first, while the data
 * offset, flags and null bits are patched directly in the shared string once known.
 */
#include "platform/core/dataset/packet/PacketWriter.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"
#include "platform/core/dataset/packet/Packet_p.h"
#include "platform/core/text/Cp1252.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vek {
namespace {

using detail::packetError;

// Second half of the type word as the engine writes it: kind plus the varying flag.
constexpr std::uint16_t kInt = 0x0001, kUInt = 0x0002, kBool = 0x0003, kFloat = 0x0004,
                        kBcd = 0x0005, kDate = 0x0006, kTime = 0x0007, kTimeStamp = 0x0008,
                        kZString = 0x0049, kUnicode = 0x004A, kBytes = 0x000B, kVarBytes = 0x004B,
                        kSqlDateTime = 0x0011, kFmtBcd = 0x0012;

struct TypeWord
{
    // Bytes of a fixed-size value or, for the varying kinds, of the length prefix before it.
    // writeValue takes the width of whole numbers, fixed bytes and prefixes from here.
    std::uint16_t size = 0;
    std::uint16_t kind = 0;
};

// Appends to a string it only refers to, so that string must outlive it, and writeBinaryPacket can
// patch earlier bytes of it between calls.
class Out
{
public:
    explicit Out(std::string& bytes) : m_bytes(bytes) {}
    void u8(unsigned value) { m_bytes += static_cast<char>(value & 0xFF); }
    void u16(unsigned value)
    {
        u8(value);
        u8(value >> 8);
    }
    void u32(std::uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void u64(std::uint64_t value)
    {
        u32(static_cast<std::uint32_t>(value));
        u32(static_cast<std::uint32_t>(value >> 32));
    }
    // Writes the low size bytes and silently drops the rest, so callers check the range first. A
    // negative number arrives in two's complement: -2 in two bytes is FE FF.
    void unsignedOf(std::uint64_t value, unsigned size)
    {
        for (unsigned i = 0; i < size; ++i, value >>= 8)
            u8(static_cast<unsigned>(value & 0xFF));
    }
    void bytes(std::string_view data) { m_bytes.append(data); }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::string& m_bytes;
};

// A longest value of 254 bytes takes a one-byte prefix; 255 already takes two.
unsigned prefixFor(std::size_t longest)
{
    return longest < 255 ? 1 : 2;
}

// Walks the whole column once; nulls and values that are not text count as 0. Rows that are too
// short are skipped here because writeBinaryPacket rejects them only later, when it writes the
// rows.
std::size_t longestValue(const DataPacket& packet, std::size_t field)
{
    std::size_t longest = 0;
    for (const auto& row : packet.rows)
        if (field < row.size())
            if (const auto* text = std::get_if<std::string>(&row[field]))
                longest = std::max(longest, text->size());
    return longest;
}

// Writes only the property's head; the caller must append a value of exactly the announced form
// right after it. The name's length has to fit one byte.
void writeProperty(Out& out, std::string_view name, std::uint16_t size, std::uint16_t kind)
{
    out.u8(static_cast<unsigned>(name.size()));
    out.bytes(name);
    out.u16(size);
    out.u16(kind);
}

// 65535 still goes out as two unsigned bytes, 65536 as four signed ones. Callers leave the
// property out altogether for negative values.
void writeWidth(Out& out, std::string_view name, std::int64_t value)
{
    if (value >= 0 && value <= 0xFFFF) {
        writeProperty(out, name, 2, kUInt);
        out.u16(static_cast<unsigned>(value));
    } else {
        writeProperty(out, name, 4, kInt);
        out.u32(static_cast<std::uint32_t>(value));
    }
}

// The 2 is the size of the length prefix, not of the text. "Money" becomes the prefix 6, its five
// letters and a NUL.
void writeSubtype(Out& out, std::string_view subtype)
{
    writeProperty(out, "SUBTYPE", 2, kZString);
    out.u16(static_cast<unsigned>(subtype.size() + 1)); // the prefix counts the closing NUL
    out.bytes(subtype);
    out.u8(0);
}

// A field's descriptor: name, type word, attributes and its properties.
struct Descriptor
{
    TypeWord word;
    // Empty leaves the SUBTYPE property out.
    std::string_view subtype;
    // A negative width or decimals leaves its property out, whereas 0 is written.
    std::int64_t width = -1;
    std::int64_t decimals = -1;
};

// Reads the rows as well as the field, since a value may be longer than the declared size. Throws
// for a type that has no form in a packet.
Descriptor descriptorOf(const DataPacket& packet, std::size_t index)
{
    const PacketField& field = packet.fields[index];
    Descriptor d;
    // Uses the larger of the declared width and the longest value, so that one prefix size fits
    // the whole column. Wide text doubles the length, as each Windows-1252 byte becomes a two-byte
    // unit: 130 characters need 260 bytes and so a two-byte prefix.
    const auto textPrefix = [&](std::size_t widthInBytes) {
        const std::size_t longest = std::max(
            widthInBytes, longestValue(packet, index) * (field.type == ftWideString ? 2 : 1));
        if (longest > 0xFFFF)
            packetError("field '" + field.name + "' holds a value longer than 65535 bytes");
        return static_cast<std::uint16_t>(prefixFor(longest));
    };
    switch (field.type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
        // The clamp to 0 keeps a negative size from turning into a huge unsigned width.
        d.word = {textPrefix(static_cast<std::size_t>(std::max(field.size, 0))), kZString};
        d.width = field.size;
        d.subtype = field.type == ftFixedChar ? "FixedChar" : field.type == ftGuid ? "Guid" : "";
        break;
    case ftWideString:
        d.word = {textPrefix(static_cast<std::size_t>(std::max(field.size, 0)) * 2), kUnicode};
        d.width = std::int64_t{field.size} * 2;
        break;
    case ftSmallint:
        d.word = {2, kInt};
        break;
    case ftInteger:
        d.word = {4, kInt};
        break;
    case ftAutoInc:
        d.word = {4, kInt};
        d.subtype = "Autoinc";
        break;
    case ftWord:
        d.word = {2, kUInt};
        break;
    case ftLargeint:
        d.word = {8, kInt};
        break;
    case ftBoolean:
        d.word = {2, kBool};
        break;
    case ftFloat:
        d.word = {8, kFloat};
        break;
    case ftCurrency:
        d.word = {8, kFloat};
        // The value is stored as a plain double, like ftFloat; only the subtype tells the two
        // apart.
        d.subtype = "Money";
        break;
    case ftBCD:
    case ftFMTBcd: {
        // At most 32 digits: the value's 16 bytes of digit nibbles hold no more.
        const int precision = field.size > 0 && field.size < 32 ? field.size : 32;
        d.word = {static_cast<std::uint16_t>((precision + 1) / 2 + 2),
                  field.type == ftBCD ? kBcd : kFmtBcd};
        d.width = precision;
        d.decimals = field.scale;
        break;
    }
    case ftDate:
        d.word = {4, kDate};
        break;
    case ftTime:
        d.word = {4, kTime};
        break;
    case ftDateTime:
        d.word = {8, kTimeStamp};
        break;
    case ftTimeStamp:
        d.word = {16, kSqlDateTime};
        break;
    case ftBytes:
        // Fixed bytes have no prefix, so the size alone says where a value ends, and it must fit
        // the 16-bit half of the type word.
        if (field.size <= 0 || field.size > 0xFFFF)
            packetError("field '" + field.name + "' of fixed bytes needs a size from 1 to 65535");
        d.word = {static_cast<std::uint16_t>(field.size), kBytes};
        d.width = field.size;
        break;
    case ftVarBytes:
        d.word = {textPrefix(static_cast<std::size_t>(std::max(field.size, 0))), kVarBytes};
        d.subtype = "Binary";
        d.width = field.size;
        break;
    default:
        // Only blob types have a subtype name, so an empty one marks a type that cannot be
        // written. Blobs get a four-byte prefix and need no scan of the rows.
        if (detail::blobSubtypeName(field.type).empty())
            packetError("field '" + field.name + "' is of type " +
                        std::string(fieldTypeName(field.type)) + ", which a packet cannot hold");
        d.word = {4, kVarBytes};
        d.subtype = detail::blobSubtypeName(field.type);
        break;
    }
    return d;
}

// Writes 18 bytes: the precision, the sign with the scale, then 16 bytes of digits, two per byte.
// With precision 10 and scale 2, 123.45 arrives as 12345 and gives 0A 02 00 00 01 23 45, then
// zeros.
void writeBcd(Out& out, std::int64_t unscaled, int precision, int scale)
{
    // Negated as unsigned because the smallest 64-bit number has no positive counterpart in the
    // signed type.
    std::uint64_t magnitude =
        unscaled < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(unscaled)
                     : static_cast<std::uint64_t>(unscaled);
    int digits = 0;
    for (std::uint64_t rest = magnitude; rest > 0; rest /= 10)
        ++digits;
    // Grows beyond the declared precision when the value has more digits, so none is lost: 12345
    // with precision 3 is written with 5. A 64-bit number has at most 19 digits, so the cap of 32
    // cannot cut any. Zero still gets one digit.
    precision = std::min(std::max({precision, digits, scale, 1}), 32);
    unsigned char raw[18] = {};
    raw[0] = static_cast<unsigned char>(precision);
    // The top bit is the sign: -1.50 with scale 2 gives 0x82.
    raw[1] = static_cast<unsigned char>((unscaled < 0 ? 0x80 : 0) | scale);
    // The digits fill the first precision nibbles, the last ones first.
    for (int i = precision - 1; i >= 0; --i, magnitude /= 10) {
        const auto digit = static_cast<unsigned char>(magnitude % 10);
        raw[2 + i / 2] |= (i % 2 == 0) ? static_cast<unsigned char>(digit << 4) : digit;
    }
    out.bytes(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

// Expects a value that is not null; the caller records nulls in the row's status bits and skips
// this call. The descriptor must come from the same packet, since its prefix size was chosen from
// that packet's values.
void writeValue(Out& out, const PacketField& field, const Descriptor& d, const FieldValue& value,
                std::size_t row)
{
    const detail::CellValue cell(field, value, row);
    const auto fail = [&](const std::string& what) { cell.fail(what); };
    const auto whole = [&] { return cell.whole(); };
    const auto real = [&] { return cell.real(); };
    const auto text = [&]() -> const std::string& { return cell.text(); };
    const auto dateTime = [&](std::int64_t& day, std::int64_t& ms) {
        if (!detail::splitDateTime(real(), day, ms) || day < 1 || day > 3652059)
            fail("the date is out of range");
    };
    // Most kinds write their bytes and return; narrow text, var bytes and blobs leave the switch
    // for the shared prefix code at the end.
    switch (valueKindOf(field.type)) {
    case ValueKind::Whole: {
        const std::int64_t number = whole();
        // Without this check unsignedOf would cut the number: 70000 in an ftSmallint would be
        // written as 4464.
        const bool fits = field.type == ftSmallint ? number >= -32768 && number <= 32767
                          : field.type == ftWord   ? number >= 0 && number <= 65535
                          : field.type == ftLargeint
                              ? true
                              : number >= std::numeric_limits<std::int32_t>::min() &&
                                    number <= std::numeric_limits<std::int32_t>::max();
        if (!fits)
            fail("the value " + std::to_string(number) + " does not fit the field's type");
        out.unsignedOf(static_cast<std::uint64_t>(number), d.word.size);
        return;
    }
    case ValueKind::Truth: {
        const auto* flag = std::get_if<bool>(&value);
        // A whole number is accepted too, and any value but 0 is written as 1.
        out.u16(flag ? (*flag ? 1 : 0) : (whole() != 0 ? 1 : 0));
        return;
    }
    case ValueKind::Real: {
        const double number = real();
        std::uint64_t raw;
        std::memcpy(&raw, &number, sizeof raw);
        out.u64(raw);
        return;
    }
    case ValueKind::Decimal:
        writeBcd(out, whole(), static_cast<int>(d.width), field.scale);
        return;
    case ValueKind::Date: {
        std::int64_t day, ms;
        dateTime(day, ms);
        out.u32(static_cast<std::uint32_t>(day));
        return;
    }
    case ValueKind::Time: {
        std::int64_t day, ms;
        // The day part is ignored here, so it is not held to the range that dates must keep.
        if (!detail::splitDateTime(real(), day, ms))
            fail("the time is out of range");
        out.u32(static_cast<std::uint32_t>(ms));
        return;
    }
    case ValueKind::DateTime: {
        std::int64_t day, ms;
        dateTime(day, ms);
        if (field.type == ftTimeStamp) {
            // The date is decoded with the time set to zero and the clock parts come from ms
            // alone: 45296789 gives 12, 34, 56 and 789. The six 16-bit parts and the 32-bit one
            // fill the 16 bytes announced.
            const DateParts date = decodeDate(detail::joinDateTime(day, 0));
            out.u16(static_cast<unsigned>(date.year));
            out.u16(static_cast<unsigned>(date.month));
            out.u16(static_cast<unsigned>(date.day));
            out.u16(static_cast<unsigned>(ms / 3600000));
            out.u16(static_cast<unsigned>(ms / 60000 % 60));
            out.u16(static_cast<unsigned>(ms / 1000 % 60));
            out.u32(static_cast<std::uint32_t>(ms % 1000));
            return;
        }
        // Milliseconds as a double. The largest total is about 3.2e14, far below 2^53, so the sum
        // is exact.
        const double total =
            static_cast<double>(day) * static_cast<double>(detail::kMillisecondsPerDay) +
            static_cast<double>(ms);
        std::uint64_t raw;
        std::memcpy(&raw, &total, sizeof raw);
        out.u64(raw);
        return;
    }
    case ValueKind::Text:
        if (field.type == ftWideString) {
            const std::u16string wide = fromCp1252(text());
            // The prefix counts bytes, not characters: "abc" gets 6.
            out.unsignedOf(wide.size() * 2, d.word.size);
            for (const char16_t unit : wide)
                out.u16(unit);
            return;
        }
        break;
    case ValueKind::Bytes:
        if (field.type == ftBytes) {
            std::string bytes = text();
            // Pads a short value with zero bytes and cuts a long one, so each value takes exactly
            // the announced size.
            bytes.resize(d.word.size, '\0');
            out.bytes(bytes);
            return;
        }
        break;
    case ValueKind::None:
        break;
    }
    // Text, var bytes and blobs: a length prefix and the bytes.
    const std::string& bytes = text();
    // A one-byte prefix allows up to 255 bytes. Four-byte prefixes skip this test, which also
    // keeps the shift below 32 bits.
    if (d.word.size < 4 && bytes.size() >= (std::size_t{1} << (8 * d.word.size)))
        fail("the value is longer than its length prefix allows");
    if (bytes.size() > 0x7FFFFFFFu)
        fail("the value is longer than 2 GB");
    out.unsignedOf(bytes.size(), d.word.size);
    out.bytes(bytes);
}

} // namespace

// A limit of 0 means none. Exceeding it throws, and the partly built string is discarded.
std::string writeBinaryPacket(const DataPacket& packet, std::size_t limit)
{
    if (packet.fields.size() > 0xFFFF)
        packetError("more than 65535 fields");
    if (packet.rows.size() > 0xFFFFFFFFu)
        packetError("more than 4294967295 rows");
    std::string bytes;
    Out out(bytes);
    std::vector<Descriptor> descriptors;
    descriptors.reserve(packet.fields.size());
    bool secondVersion = false;
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        descriptors.push_back(descriptorOf(packet, i));
        // The mask removes the varying flag, so kVarBytes (0x4B) counts as 11 and stays in version
        // 1. Only kSqlDateTime (17) and kFmtBcd (18) call for version 2.
        secondVersion = secondVersion || (descriptors.back().word.kind & 0x3F) > 11;
    }
    // The writes from here to the data offset make 24 bytes. The flags lie at byte 18 and the data
    // offset at 22, and both are patched by position below, so a changed order or width here must
    // be matched there.
    out.u32(0xBDE01996u);
    out.u16(secondVersion ? 2 : 1);
    out.u16(0);
    out.u32(24);
    out.u16(static_cast<unsigned>(packet.fields.size()));
    out.u32(static_cast<std::uint32_t>(packet.rows.size()));
    out.u32(3);
    out.u16(0); // data offset, filled in below
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        const PacketField& field = packet.fields[i];
        const Descriptor& d = descriptors[i];
        if (field.name.empty() || field.name.size() > 255)
            packetError("field " + std::to_string(i + 1) + " needs a name of 1 to 255 bytes");
        out.u8(static_cast<unsigned>(field.name.size()));
        out.bytes(field.name);
        out.u16(d.word.size);
        out.u16(d.word.kind);
        out.u16(field.attributes & 0x0F);
        // Must agree with the three conditional writes below, since the count precedes them.
        const unsigned count =
            (d.subtype.empty() ? 0 : 1) + (d.width >= 0 ? 1 : 0) + (d.decimals >= 0 ? 1 : 0);
        out.u16(count);
        if (!d.subtype.empty())
            writeSubtype(out, d.subtype);
        if (d.width >= 0)
            writeWidth(out, "WIDTH", d.width);
        if (d.decimals >= 0)
            writeWidth(out, "DECIMALS", d.decimals);
    }
    if (packet.lcid > 0) {
        out.u16(1);
        writeProperty(out, "LCID", 4, kInt);
        out.u32(static_cast<std::uint32_t>(packet.lcid));
    } else {
        out.u16(0);
    }
    const std::size_t dataOffset = out.size();
    if (dataOffset <= 0xFFFF) {
        // An offset of 300 (0x012C) is stored as 2C 01. One beyond 65535 does not fit, so it stays
        // 0 and the flags change from 3 to 1.
        bytes[22] = static_cast<char>(dataOffset & 0xFF);
        bytes[23] = static_cast<char>(dataOffset >> 8);
    } else {
        bytes[18] = 1; // flags: descriptors only, no data offset
    }
    const std::size_t fieldCount = packet.fields.size();
    // Two status bits per field, rounded up to whole bytes: 5 fields take 2 bytes.
    const std::size_t statusBytes = (fieldCount + 3) / 4;
    for (std::size_t r = 0; r < packet.rows.size(); ++r) {
        const PacketRow& row = packet.rows[r];
        if (row.size() != fieldCount)
            packetError("row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                        " values for " + std::to_string(fieldCount) + " fields");
        out.u8(0);
        // Kept as an index because the string may move as values are appended.
        const std::size_t statusAt = out.size();
        bytes.append(statusBytes, '\0');
        for (std::size_t f = 0; f < fieldCount; ++f) {
            if (std::holds_alternative<std::monostate>(row[f])) {
                // Sets the lower bit of the field's pair: the sixth field (f = 5) sets bit 2 of
                // the second status byte. A null adds no value bytes.
                bytes[statusAt + f / 4] = static_cast<char>(
                    static_cast<unsigned char>(bytes[statusAt + f / 4]) | (1u << (2 * (f % 4))));
                continue;
            }
            writeValue(out, packet.fields[f], descriptors[f], row[f], r);
            // Checked value by value: one row may hold most of what the limit allows.
            if (limit > 0 && bytes.size() > limit)
                throw EAnswerTooLarge(limit);
        }
    }
    // Catches what the check in the loop misses: rows ending in nulls, and packets without rows.
    if (limit > 0 && bytes.size() > limit)
        throw EAnswerTooLarge(limit);
    return bytes;
}

std::string writePacket(const DataPacket& packet, PacketEncoding encoding, std::size_t limit)
{
    return encoding == PacketEncoding::Binary ? writeBinaryPacket(packet, limit)
                                              : writeXmlPacket(packet, false, limit);
}

} // namespace vek
