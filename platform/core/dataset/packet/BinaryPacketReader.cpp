// The binary encoding of data packets: a 24-byte header, the field descriptors with their
// properties, the packet's properties, then the rows (little-endian throughout, no padding).
#include "platform/core/dataset/packet/PacketReader.h"

#include "platform/core/dataset/packet/Packet_p.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/Cp1252.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace vek {
namespace {

using detail::packetError;

// Stored low byte first, so a binary packet opens with the bytes 96 19 E0 BD, the four that
// detectPacketEncoding looks for.
constexpr std::uint32_t kMagic = 0xBDE01996u;

// Kind codes of the type word (bits 16 to 21).
enum Kind : unsigned {
    kInt = 1,
    kUInt = 2,
    kBool = 3,
    kFloat = 4,
    kBcd = 5,
    kDate = 6,
    kTime = 7,
    kTimeStamp = 8,
    kZString = 9,
    kUnicode = 10,
    kBytes = 11,
    kSqlDateTime = 17,
    kFmtBcd = 18,
    kSingle = 27,
};

// With this bit set, the low 16 bits of the type word give the size of a length prefix (1, 2 or 4
// bytes) and not the size of the value.
constexpr std::uint32_t kVaryingBit = 0x00400000u;
// On a property this bit announces a 32-bit element count before the data; on a field descriptor
// it makes readDescriptors refuse the packet.
constexpr std::uint32_t kArrayBit = 0x00800000u;
constexpr std::uint32_t kCompositeBits = 0x07000000u;

// The name and value are views into the packet's bytes, so they outlive the Property itself but
// not the packet buffer.
struct Property
{
    std::string_view name;
    unsigned kind = 0;
    unsigned size = 0;
    bool array = false;
    bool varying = false;
    std::string_view value; // fixed: size bytes; varying: the data; array: count × size bytes
    // Where the property starts, before its name length; failures are reported at this place.
    std::size_t offset = 0;
};

// How one field's values are stored in a row.
struct Column
{
    unsigned kind = 0;
    // Bytes of the value itself, or of its length prefix when varying is set. The decimal kinds
    // ignore it: their values take 18 bytes whatever it says.
    unsigned size = 0;
    bool varying = false;
    TFieldType type = ftUnknown;
    int scale = 0;
};

// A cursor over the packet. The reads check the bytes left before they move, so m_position stays
// within the packet and remaining() cannot wrap below zero. A failed read leaves the position
// where it was, which is the place its message names.
class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    [[noreturn]] void fail(const std::string& what, std::size_t at) const
    {
        packetError(what + " at byte " + std::to_string(at));
    }

    // Building the message needs several strings, so it stays out of line and leaves take and
    // unsignedOf short. It reports m_position and must therefore be called before the position
    // moves.
    [[noreturn, gnu::noinline, gnu::cold]] void overrun(std::size_t count, const char* what) const
    {
        fail(std::string(what) + " of " + std::to_string(count) +
                 " bytes runs past the end of the packet (" + std::to_string(m_bytes.size()) +
                 " bytes)",
             m_position);
    }

    std::size_t position() const { return m_position; }
    // Sets the position in either direction without a check. The row loop uses it to step forward
    // over a value whose bytes it has already measured.
    void rewind(std::size_t position) { m_position = position; }
    std::size_t remaining() const { return m_bytes.size() - m_position; }

    std::string_view take(std::size_t count, const char* what)
    {
        // The count is compared with what is left, not added to the position: a huge count read
        // from the packet could overflow the sum and pass.
        if (count > remaining())
            overrun(count, what);
        const std::string_view part(m_bytes.data() + m_position, count);
        m_position += count;
        return part;
    }

    /// A little-endian number of count bytes (1 to 8).
    std::uint64_t unsignedOf(std::size_t count, const char* what)
    {
        if (count > remaining())
            overrun(count, what);
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
        m_position += count;
        std::uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // One load of the size: copying a size known only at run time stalls the load after it.
            switch (count) {
            case 1:
                return bytes[0];
            case 2: {
                std::uint16_t two;
                std::memcpy(&two, bytes, 2);
                return two;
            }
            case 4: {
                std::uint32_t four;
                std::memcpy(&four, bytes, 4);
                return four;
            }
            case 8:
                std::memcpy(&value, bytes, 8);
                return value;
            default:
                // The odd sizes are built from the last byte down, so the bytes 01 02 03 give
                // 0x030201. Capping at 8 keeps the loop within what the result can hold.
                for (std::size_t i = std::min<std::size_t>(count, 8); i-- > 0;)
                    value = (value << 8) | bytes[i];
                return value;
            }
        } else {
            for (std::size_t i = count; i-- > 0;)
                value = (value << 8) | bytes[i];
        }
        return value;
    }
    std::uint8_t u8(const char* what) { return static_cast<std::uint8_t>(unsignedOf(1, what)); }
    std::uint16_t u16(const char* what) { return static_cast<std::uint16_t>(unsignedOf(2, what)); }
    std::uint32_t u32(const char* what) { return static_cast<std::uint32_t>(unsignedOf(4, what)); }

    Property property()
    {
        Property result;
        result.offset = m_position;
        const std::uint8_t nameLength = u8("property name length");
        result.name = take(nameLength, "property name");
        const std::uint32_t word = u32("property type") & 0x7FFFFFFFu;
        result.size = word & 0xFFFFu;
        result.kind = (word >> 16) & 0x3Fu;
        result.array = (word & kArrayBit) != 0;
        result.varying = (word & kVaryingBit) != 0;
        if (result.array) {
            const std::uint32_t count = u32("property element count");
            // Dividing what is left avoids trusting a product built from the packet's own numbers.
            // The test for zero guards the division; elements of size 0 give an empty value
            // whatever their count.
            if (result.size != 0 && count > remaining() / result.size)
                fail("property '" + std::string(result.name) + "' with " + std::to_string(count) +
                         " elements runs past the end of the packet",
                     result.offset);
            result.value = take(std::size_t{count} * result.size, "property value");
        } else if (result.varying) {
            // Checked before the size is used to read the prefix, since the type word could claim
            // up to 65535 bytes for it.
            if (result.size != 1 && result.size != 2 && result.size != 4)
                fail("property '" + std::string(result.name) + "' has a length prefix of " +
                         std::to_string(result.size) + " bytes",
                     result.offset);
            const auto length =
                static_cast<std::size_t>(unsignedOf(result.size, "property length"));
            result.value = take(length, "property value");
        } else {
            result.value = take(result.size, "property value");
        }
        return result;
    }

private:
    std::string_view m_bytes;
    std::size_t m_position = 0;
};

// Works on any host because it shifts byte by byte, last byte first. Empty input gives 0; the
// result has room for 8 bytes.
std::uint64_t littleEndian(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// An integer-typed property of any size (WIDTH is 2 bytes unsigned in saved files, 4 bytes
// signed from a provider); false when it is none.
bool integerProperty(const Property& property, std::int64_t& value)
{
    // A refusal leaves value untouched. readDescriptors counts on this: its -1 for "absent"
    // survives a property of the wrong type.
    if (property.array || property.varying || (property.kind != kInt && property.kind != kUInt))
        return false;
    if (property.size == 0 || property.size > 8)
        return false;
    std::uint64_t raw = littleEndian(property.value);
    // Two bytes FF FF are -1 as kInt but 65535 as kUInt. Eight-byte values already fill the result
    // and are left out, as a shift by 64 is undefined.
    if (property.kind == kInt && property.size < 8 && (raw >> (property.size * 8 - 1)) & 1)
        raw |= ~std::uint64_t{0} << (property.size * 8); // sign-extend
    value = static_cast<std::int64_t>(raw);
    return true;
}

std::string_view textProperty(const Property& property)
{
    // Trailing NULs are dropped so that a subtype stored with its terminator still equals the
    // plain word it is compared with.
    std::string_view text = property.value;
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return text;
}

// Needs 10 bytes. The mantissa is taken as a whole number, so the exponent drops by 63 besides the
// bias of 16383: 1.0 has mantissa 2^63 and exponent 16383, which gives 2^63 × 2^-63. Digits beyond
// a double's precision are rounded away.
double extendedToDouble(std::string_view bytes)
{
    // x87 80-bit: 64-bit mantissa with explicit integer bit, 15-bit exponent, sign.
    const std::uint64_t mantissa = littleEndian(bytes.substr(0, 8));
    const auto top = static_cast<std::uint16_t>(littleEndian(bytes.substr(8, 2)));
    const bool negative = (top & 0x8000) != 0;
    const int exponent = top & 0x7FFF;
    double value;
    // The shift drops the explicit integer bit: nothing left means infinity, anything else a NaN.
    // Below, exponent 0 is scaled as 1, which is how x87 denormals are defined.
    if (exponent == 0x7FFF)
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    else
        value =
            std::ldexp(static_cast<double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
    return negative ? -value : value;
}

// The field type a descriptor stands for, or ftUnknown.
TFieldType fieldTypeOf(unsigned kind, unsigned size, bool varying, std::string_view subtype)
{
    switch (kind) {
    case kInt:
        if (size == 4)
            return equalsNoCase(subtype, "Autoinc") ? ftAutoInc : ftInteger;
        if (size == 1 || size == 2)
            return ftSmallint;
        return size == 8 ? ftLargeint : ftUnknown;
    // Unsigned values move up to a type that can hold them: four bytes reach 4294967295, past a
    // signed 32-bit integer, so they become ftLargeint.
    case kUInt:
        if (size == 1 || size == 2)
            return ftWord;
        return size == 4 || size == 8 ? ftLargeint : ftUnknown;
    case kBool:
        return size == 1 || size == 2 || size == 4 ? ftBoolean : ftUnknown;
    case kFloat:
        if (size == 8)
            return equalsNoCase(subtype, "Money") ? ftCurrency : ftFloat;
        return size == 10 ? ftFloat : ftUnknown;
    case kSingle:
        return size == 4 ? ftFloat : ftUnknown;
    // No size is tested for the two decimal kinds, because value() reads 18 bytes for them in any
    // case.
    case kBcd:
        return ftBCD;
    case kFmtBcd:
        return ftFMTBcd;
    case kDate:
        return size == 4 ? ftDate : ftUnknown;
    case kTime:
        return size == 4 ? ftTime : ftUnknown;
    case kTimeStamp:
        return size == 8 ? ftDateTime : ftUnknown;
    case kSqlDateTime:
        return size == 16 ? ftTimeStamp : ftUnknown;
    case kZString:
        // Text must carry a length prefix, and size is the width of that prefix. The fast text
        // reads rely on this check and do not test varying again.
        if (!varying || (size != 1 && size != 2 && size != 4))
            return ftUnknown;
        if (equalsNoCase(subtype, "FixedChar"))
            return ftFixedChar;
        return equalsNoCase(subtype, "Guid") ? ftGuid : ftString;
    case kUnicode:
        return varying && (size == 1 || size == 2 || size == 4) ? ftWideString : ftUnknown;
    case kBytes:
        // Fixed bytes take their length from the descriptor, so a size of 0 is refused. With a
        // prefix, its width decides: 1 or 2 bytes are ordinary variable bytes, 4 bytes a blob
        // whose type comes from the subtype.
        if (!varying)
            return size > 0 ? ftBytes : ftUnknown;
        if (size == 1 || size == 2)
            return ftVarBytes;
        return size == 4 ? detail::blobTypeOfSubtype(subtype) : ftUnknown;
    default:
        return ftUnknown;
    }
}

// Supplies words for the refusal in readDescriptors. A field refused for its array or composite
// bit alone has an ordinary kind code and is therefore called "unknown".
const char* kindName(unsigned kind)
{
    switch (kind) {
    case 12:
        return "ADT";
    case 13:
        return "array";
    case 14:
        return "nested table";
    case 15:
        return "reference";
    case 16:
        return "big decimal";
    case 36:
        return "date-time with offset";
    default:
        return "unknown";
    }
}

// Reads one packet front to back and hands it to the sink as it goes. Position and change log
// carry over between the steps, so read() is meant for one call per object.
class BinaryPacketReader
{
public:
    BinaryPacketReader(std::string_view bytes, PacketSink& sink)
        : m_bytes(bytes), m_in(bytes), m_sink(sink)
    {}

    void read()
    {
        // With this checked first, the fixed header fields below cannot run past the end, and
        // their failures can name fixed offsets.
        if (m_bytes.size() < 24)
            packetError("a binary packet needs 24 header bytes, it has " +
                        std::to_string(m_bytes.size()));
        if (m_in.u32("magic") != kMagic)
            m_in.fail("wrong magic number", 0);
        const std::uint16_t major = m_in.u16("version");
        const std::uint16_t minor = m_in.u16("version");
        if (major > 3 || minor > 3)
            m_in.fail("unsupported version " + std::to_string(major) + "." + std::to_string(minor),
                      4);
        const std::uint32_t headerSize = m_in.u32("header size");
        const std::uint16_t columnCount = m_in.u16("column count");
        const std::uint32_t rowCount = m_in.u32("row count");
        const std::uint32_t flags = m_in.u32("flags");
        const std::uint16_t dataOffset = m_in.u16("data offset");
        // The lower bound keeps headerSize - 24 from wrapping below. A header longer than 24 bytes
        // is accepted and its extra bytes are skipped.
        if (headerSize < 24 || headerSize > m_bytes.size())
            m_in.fail("header size " + std::to_string(headerSize) + " is out of range", 8);
        // Bit 0 of the flags says that descriptors follow. Without them the rows could not be
        // split into values, so the packet is refused.
        if ((flags & 1) == 0)
            m_in.fail("the packet carries no field descriptors (flags " + std::to_string(flags) +
                          ")",
                      18);
        if ((flags & 0x8000) != 0)
            m_in.fail("unsupported packet flags " + std::to_string(flags), 18);
        m_in.take(headerSize - 24, "header");

        readDescriptors(columnCount);
        // Comes before the rows because the change log entries stand here, and before fields() so
        // that the sink has the locale when it receives the fields.
        readPacketProperties();
        m_sink.fields(m_fields);
        // Cross-checks the header against the position reached. It applies when bit 1 of the flags
        // is set and the offset is not 0; a difference would mean that the rows start somewhere
        // else.
        if ((flags & 2) != 0 && dataOffset != 0 && dataOffset != m_in.position())
            m_in.fail("the header's data offset " + std::to_string(dataOffset) +
                          " differs from the end of the descriptors",
                      m_in.position());
        readRows(rowCount);
        // Leftover bytes suggest a wrong row count or a misread value, so they fail the packet
        // instead of being ignored.
        if (m_in.remaining() != 0)
            m_in.fail(std::to_string(m_in.remaining()) + " bytes follow the last row",
                      m_in.position());
        // Must come last: the log collects row statuses and unchanged fields while the rows are
        // read, and an entry may concern any of them.
        m_changeLog.resolve(m_sink);
    }

private:
    void readDescriptors(std::uint16_t columnCount)
    {
        m_fields.reserve(columnCount);
        m_columns.reserve(columnCount);
        for (unsigned index = 0; index < columnCount; ++index) {
            const std::size_t at = m_in.position();
            const std::uint8_t nameLength = m_in.u8("field name length");
            if (nameLength == 0)
                m_in.fail("field " + std::to_string(index + 1) + " has an empty name", at);
            PacketField field;
            field.name = std::string(m_in.take(nameLength, "field name"));
            const std::size_t typeAt = m_in.position();
            const std::uint32_t word = m_in.u32("field type");
            // Keeps the low four attribute bits and drops the rest.
            field.attributes = m_in.u16("field attributes") & 0x0Fu;
            const std::uint16_t propertyCount = m_in.u16("field property count");
            // Stays valid after the loop's Property is gone, because it views the packet's bytes.
            std::string_view subtype;
            // -1 marks a width or decimal count that was not given; the range checks below then
            // choose the default.
            std::int64_t width = -1;
            std::int64_t decimals = -1;
            // Properties with other names are still read in full, as that is what moves the
            // position to the next one. If a name repeats, the last usable value wins.
            for (unsigned p = 0; p < propertyCount; ++p) {
                const Property property = m_in.property();
                if (equalsNoCase(property.name, "SUBTYPE"))
                    subtype = textProperty(property);
                else if (equalsNoCase(property.name, "WIDTH"))
                    integerProperty(property, width);
                else if (equalsNoCase(property.name, "DECIMALS"))
                    integerProperty(property, decimals);
            }
            Column column;
            column.kind = (word >> 16) & 0x3Fu;
            column.size = word & 0xFFFFu;
            column.varying = (word & kVaryingBit) != 0;
            // Composite, array and nested kinds are refused before the type lookup, so the message
            // can name the kind instead of just showing the type word.
            if ((word & (kCompositeBits | kArrayBit)) != 0 ||
                (column.kind >= 12 && column.kind <= 16) || column.kind == 36)
                m_in.fail("field '" + field.name + "' is of the " + kindName(column.kind) +
                              " kind, which a flat result set cannot hold",
                          typeAt);
            field.type = fieldTypeOf(column.kind, column.size, column.varying, subtype);
            if (field.type == ftUnknown)
                m_in.fail("field '" + field.name + "' has the unknown type word 0x" + hex(word),
                          typeAt);
            column.type = field.type;
            switch (field.type) {
            case ftString:
            case ftFixedChar:
            case ftGuid:
            case ftBytes:
            case ftVarBytes:
                // A width outside 1 to 65535 is not an error. Fixed bytes then use the size in
                // their type word, and the other types get 0.
                field.size = width > 0 && width <= 0xFFFF ? static_cast<int>(width)
                             : field.type == ftBytes      ? static_cast<int>(column.size)
                                                          : 0;
                break;
            case ftWideString:
                // The width counts bytes and the size counts UTF-16 units: a width of 40 gives a
                // size of 20.
                field.size = width > 0 && width <= 0x1FFFE ? static_cast<int>(width / 2) : 0;
                break;
            case ftBCD:
            case ftFMTBcd:
                // Without a usable width the precision is 32, the most digits that the 18-byte
                // form can hold.
                field.size = width > 0 && width <= 32 ? static_cast<int>(width) : 32;
                field.scale = decimals >= 0 && decimals <= 64 ? static_cast<int>(decimals) : 0;
                // Decimals are passed on as 64-bit integers scaled by ten to the scale. 10^18 is
                // the largest power of ten that fits one, so a larger scale could not even hold 1.
                if (field.scale > 18)
                    m_in.fail("field '" + field.name + "' has " + std::to_string(field.scale) +
                                  " decimals, more than 18",
                              typeAt);
                break;
            default:
                break;
            }
            column.scale = field.scale;
            // Both lists grow together, so one index finds the field and its column in the row
            // loop.
            m_fields.push_back(std::move(field));
            m_columns.push_back(column);
        }
    }

    void readPacketProperties()
    {
        const std::uint16_t count = m_in.u16("packet property count");
        for (unsigned p = 0; p < count; ++p) {
            const Property property = m_in.property();
            if (equalsNoCase(property.name, "LCID")) {
                std::int64_t lcid = 0;
                // A locale that is no integer, is zero or negative, or exceeds 31 bits is skipped
                // without failing the packet.
                if (integerProperty(property, lcid) && lcid > 0 && lcid <= 0x7FFFFFFF)
                    m_sink.lcid(static_cast<int>(lcid));
            } else if (equalsNoCase(property.name, "CHANGE_LOG") && property.array &&
                       property.size > 0 && property.size <= 8) {
                const std::size_t elements = property.value.size() / property.size;
                // Entries are groups of three numbers, of which the first two are handed to the
                // log. Seven elements make two entries; the incomplete rest is ignored.
                for (std::size_t e = 0; e + 3 <= elements; e += 3) {
                    const auto element = [&](std::size_t i) {
                        return littleEndian(
                            property.value.substr(i * property.size, property.size));
                    };
                    m_changeLog.original(element(e), element(e + 1));
                }
            }
        }
    }

    // The kinds of a result set's rows, decoded in the row loop itself; every other kind and
    // every failure goes through value().
    enum class Fast : std::uint8_t { Other, Int32, Float64, Date, Text1, Text2 };

    static Fast fastOf(const Column& column)
    {
        // A big-endian host sends all columns through value(), which assembles numbers byte by
        // byte.
        if constexpr (std::endian::native != std::endian::little)
            return Fast::Other; // the fast reads copy little-endian bytes as they are
        if (column.kind == kInt && column.size == 4)
            return Fast::Int32;
        if (column.kind == kFloat && column.size == 8)
            return Fast::Float64;
        if (column.kind == kDate && column.size == 4)
            return Fast::Date;
        if (column.kind == kZString && column.size == 1)
            return Fast::Text1;
        if (column.kind == kZString && column.size == 2)
            return Fast::Text2;
        return Fast::Other;
    }

    // A row is a status byte, two status bits for each field, then the values of the fields whose
    // bits are 0, in field order. The values are gathered first and reach the sink as a whole row.
    void readRows(std::uint32_t rowCount)
    {
        const std::size_t fieldCount = m_columns.size();
        // Four fields share a byte, rounded up: 5 fields take 2 bytes.
        const std::size_t statusBytes = (fieldCount + 3) / 4;
        std::vector<Fast> fast(fieldCount);
        for (std::size_t f = 0; f < fieldCount; ++f)
            fast[f] = fastOf(m_columns[f]);
        // Reused for all rows. A null sets just the kind, so the other members may still hold an
        // earlier row's data and must not be read then.
        std::vector<PacketValue> values(fieldCount);
        // Converted text stays until the row is handed over: one buffer per field.
        m_scratch.resize(fieldCount);
        // Each row takes at least its status bytes: never reserve more rows than could follow.
        const std::size_t rows =
            std::min<std::size_t>(rowCount, m_in.remaining() / (1 + statusBytes));
        // Limits what a false row count can claim: with 5 fields and 100 bytes left, a row needs
        // at least 3 bytes, so at most 33 rows are reserved even if the header says billions.
        m_sink.reserveRows(rows);
        // Text is what is left of the bytes after each row's status bytes, at most.
        const bool anyText = std::any_of(m_columns.begin(), m_columns.end(), [](const Column& c) {
            return c.kind == kZString || c.kind == kUnicode || c.kind == kBytes;
        });
        // The subtraction cannot wrap, because rows was capped by the same division. It is an
        // upper bound, as numbers and length prefixes take some of these bytes too.
        if (anyText)
            m_sink.reserveText(m_in.remaining() - rows * (1 + statusBytes));
        const char* const bytes = m_bytes.data();
        const std::size_t size = m_bytes.size();
        for (std::uint32_t r = 0; r < rowCount; ++r) {
            const std::size_t rowAt = m_in.position();
            const std::uint8_t status = m_in.u8("row status");
            const std::string_view fieldStatus = m_in.take(statusBytes, "row field status");
            // The log hears of the row before any notChanged call for its fields.
            m_changeLog.rowRead(status);
            // Declared outside the try so that the handler knows how many values were finished.
            std::size_t f = 0;
            try {
                for (; f < fieldCount; ++f) {
                    PacketValue& read = values[f];
                    // The first field sits in the lowest two bits. For index 5 this reads byte 1
                    // and shifts by 2.
                    const unsigned bits =
                        (static_cast<unsigned char>(fieldStatus[f / 4]) >> (2 * (f % 4))) & 3u;
                    // Any status but 0 means that no bytes follow for this field, so the position
                    // stays. 1 and 3 are plain nulls; 2 is also recorded as unchanged.
                    if (bits != 0) {
                        read.kind = PacketValue::Kind::Null;
                        if ((bits & 1) == 0) // not changed: its value is the original row's
                            m_changeLog.notChanged(r, f);
                        continue;
                    }
                    // Every fast read checks its bytes first; short ones go to value(), which
                    // fails with the message of the field.
                    const std::size_t at = m_in.position();
                    const std::size_t left = size - at;
                    const char* const here = bytes + at;
                    switch (fast[f]) {
                    case Fast::Int32:
                        if (left >= 4) {
                            std::int32_t number;
                            std::memcpy(&number, here, 4);
                            read = PacketValue::ofWhole(number);
                            // The position moves just when a fast read succeeds. One that declines
                            // leaves it alone, so value() starts again at the same byte.
                            m_in.rewind(at + 4);
                            continue;
                        }
                        break;
                    case Fast::Float64:
                        if (left >= 8) {
                            double number;
                            std::memcpy(&number, here, 8);
                            read = PacketValue::ofReal(number);
                            m_in.rewind(at + 8);
                            continue;
                        }
                        break;
                    case Fast::Date:
                        if (left >= 4) {
                            std::int32_t day;
                            std::memcpy(&day, here, 4);
                            // A day outside 1 to 3652059 is not refused here: it falls through to
                            // value(), whose message names the row and the field.
                            if (day >= 1 && day <= 3652059) {
                                // The time of day is 0: the TDateTime is the whole days.
                                read = PacketValue::ofReal(
                                    static_cast<double>(day - detail::kDayNumberOfDateTimeZero));
                                m_in.rewind(at + 4);
                                continue;
                            }
                        }
                        break;
                    case Fast::Text1:
                        if (left >= 1) {
                            const std::size_t length = static_cast<unsigned char>(here[0]);
                            // The text may fill exactly what is left after the prefix. left - 1
                            // cannot wrap, since at least one byte is there.
                            if (length <= left - 1) {
                                read = PacketValue::ofText(textWithoutNuls(here + 1, length));
                                // Steps over the full stored length, including trailing NULs that
                                // were cut from the text.
                                m_in.rewind(at + 1 + length);
                                continue;
                            }
                        }
                        break;
                    case Fast::Text2:
                        if (left >= 2) {
                            std::uint16_t prefix;
                            std::memcpy(&prefix, here, 2);
                            const std::size_t length = prefix;
                            if (length <= left - 2) {
                                read = PacketValue::ofText(textWithoutNuls(here + 2, length));
                                m_in.rewind(at + 2 + length);
                                continue;
                            }
                        }
                        break;
                    case Fast::Other:
                        break;
                    }
                    read = value(m_columns[f], m_fields[f], r, rowAt, m_scratch[f]);
                }
            } catch (...) {
                // The values read before the failing one go to the sink first, one by one as
                // they were read, so that a failure of the sink's own comes first as it would.
                m_sink.row();
                // Nulls are passed over, and the failing field itself is not sent because the loop
                // stops before f.
                for (std::size_t g = 0; g < f; ++g)
                    if (values[g].kind != PacketValue::Kind::Null)
                        m_sink.value(g, values[g]);
                throw;
            }
            // Stands outside the try: if the sink throws here, the handler must not send the same
            // row a second time.
            m_sink.rowValues(values.data(), fieldCount);
        }
    }

    // Cuts NULs at the end and keeps those inside the text. The result views the packet's bytes,
    // with no copy.
    static std::string_view textWithoutNuls(const char* data, std::size_t length)
    {
        while (length > 0 && data[length - 1] == '\0')
            --length;
        return {data, length};
    }

    // Decodes one non-null value at the current position and moves past it. Text results are
    // views: into the packet, or for UTF-16 into scratch, where they last until the same field is
    // converted in a later row.
    PacketValue value(const Column& column, const PacketField& field, std::uint32_t row,
                      std::size_t rowAt, std::string& scratch)
    {
        // Taken before anything is read, so that a failure points to the start of the value and
        // not to the bytes after it.
        const std::size_t at = m_in.position();
        // Declared to return a value so that callers can write "return bad(...)"; in fact it does
        // not return.
        auto bad = [&](const std::string& what) -> PacketValue {
            m_in.fail("row " + std::to_string(row + 1) + " (at byte " + std::to_string(rowAt) +
                          "), field '" + field.name + "': " + what,
                      at);
        };
        switch (column.kind) {
        case kInt: {
            const std::uint64_t raw = m_in.unsignedOf(column.size, "integer value");
            const unsigned bits = column.size * 8;
            std::int64_t value = static_cast<std::int64_t>(raw);
            // Two bytes FE FF are 0xFFFE and become -2 once the upper bits are filled. Eight-byte
            // values need no filling.
            if (bits < 64 && (raw >> (bits - 1)) & 1)
                value = static_cast<std::int64_t>(raw | (~std::uint64_t{0} << bits));
            return PacketValue::ofWhole(value);
        }
        case kUInt: {
            const std::uint64_t raw = m_in.unsignedOf(column.size, "integer value");
            // Just 8-byte values can get here. Above 2^63 - 1 the cast would turn them negative.
            if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return bad("unsigned value " + std::to_string(raw) + " does not fit 64 bits");
            return PacketValue::ofWhole(static_cast<std::int64_t>(raw));
        }
        // Any bit set in any of the bytes counts as True, so a stored 1 and a stored -1 read
        // alike.
        case kBool:
            return PacketValue::ofTruth(m_in.unsignedOf(column.size, "Boolean value") != 0);
        case kFloat: {
            if (column.size == 10)
                return PacketValue::ofReal(extendedToDouble(m_in.take(10, "floating-point value")));
            const std::uint64_t raw = m_in.unsignedOf(8, "floating-point value");
            double number;
            std::memcpy(&number, &raw, sizeof number);
            return PacketValue::ofReal(number);
        }
        case kSingle: {
            const auto raw = static_cast<std::uint32_t>(m_in.unsignedOf(4, "floating-point value"));
            float number;
            std::memcpy(&number, &raw, sizeof number);
            return PacketValue::ofReal(static_cast<double>(number));
        }
        case kBcd:
        case kFmtBcd:
            // The 18 bytes are the precision, a byte with sign and places, and 16 bytes of digits,
            // two to a byte.
            return bcdValue(m_in.take(18, "decimal value"), column.scale, bad);
        case kDate: {
            const auto day = static_cast<std::int32_t>(m_in.u32("date value"));
            return dateValue(day, 0, bad);
        }
        case kTime: {
            const std::uint32_t ms = m_in.u32("time value");
            // The largest accepted time is 86399999, one millisecond before midnight.
            if (ms >= detail::kMillisecondsPerDay)
                return bad("time of " + std::to_string(ms) + " milliseconds is past midnight");
            return PacketValue::ofReal(detail::joinDateTime(detail::kDayNumberOfDateTimeZero, ms));
        }
        case kTimeStamp: {
            const std::uint64_t raw = m_in.unsignedOf(8, "date-time value");
            double ms;
            std::memcpy(&ms, &raw, sizeof ms);
            // Day 3,652,059 is 31 December 9999.
            if (!std::isfinite(ms) || ms < 0 || ms >= 3652060.0 * detail::kMillisecondsPerDay)
                return bad("date-time of " + std::to_string(ms) + " milliseconds is out of range");
            // Rounded to whole milliseconds before the split, so 172800001 becomes day 2 and 1 ms.
            // Less than one day gives day 0, and rounding up at the very end gives day 3652060;
            // dateValue refuses both.
            const auto whole = static_cast<std::int64_t>(std::llround(ms));
            return dateValue(whole / detail::kMillisecondsPerDay,
                             whole % detail::kMillisecondsPerDay, bad);
        }
        case kSqlDateTime: {
            const std::string_view raw = m_in.take(16, "time stamp value");
            const auto year = static_cast<std::int16_t>(littleEndian(raw.substr(0, 2)));
            // The parts are read as unsigned, so a negative hour, minute or second shows up as a
            // large number and fails the upper limit. The year alone is read as signed.
            const auto part = [&](std::size_t i) {
                return static_cast<int>(littleEndian(raw.substr(i, 2)));
            };
            const auto fraction = static_cast<std::uint32_t>(littleEndian(raw.substr(12, 4)));
            std::int64_t day = 0;
            if (!detail::dayNumberOf(year, part(2), part(4), day) || part(6) > 23 || part(8) > 59 ||
                part(10) > 59 || fraction > 999)
                return bad("invalid time stamp");
            // 23:59:59.999 becomes 86399 × 1000 + 999 = 86399999 milliseconds. The LL suffix makes
            // the last multiplication 64-bit.
            return PacketValue::ofReal(detail::joinDateTime(
                day, ((part(6) * 60 + part(8)) * 60 + part(10)) * 1000LL + fraction));
        }
        // Reached for 4-byte prefixes, or when a fast text read found too few bytes; take then
        // fails with the length it asked for.
        case kZString: {
            const auto length =
                static_cast<std::size_t>(m_in.unsignedOf(column.size, "text length"));
            std::string_view text = m_in.take(length, "text value");
            while (!text.empty() && text.back() == '\0')
                text.remove_suffix(1);
            return PacketValue::ofText(text);
        }
        case kUnicode: {
            const auto length =
                static_cast<std::size_t>(m_in.unsignedOf(column.size, "text length"));
            const std::string_view raw = m_in.take(length, "text value");
            // The prefix counts bytes, so an odd length would leave half a UTF-16 unit at the end.
            if (length % 2 != 0)
                return bad("UTF-16 text of an odd number of bytes");
            std::u16string wide(length / 2, u'\0');
            // Units are put together from bytes, because the packet has no padding and the text
            // may start at an odd address.
            for (std::size_t i = 0; i < wide.size(); ++i)
                wide[i] = static_cast<char16_t>(littleEndian(raw.substr(2 * i, 2)));
            while (!wide.empty() && wide.back() == u'\0')
                wide.pop_back();
            // The view returned next needs storage that outlives this call; wide is gone by then,
            // while the field's buffer stays until the row is handed over.
            scratch = toCp1252(wide);
            return PacketValue::ofText(scratch);
        }
        case kBytes: {
            // Bytes keep their trailing zeros, unlike text, because here a zero is data.
            if (!column.varying)
                return PacketValue::ofText(m_in.take(column.size, "bytes value"));
            auto length = m_in.unsignedOf(column.size, "bytes length");
            if (column.size == 4 && (length & 0x80000000u) != 0)
                return PacketValue{}; // a blob the writer did not fetch: no bytes follow
            return PacketValue::ofText(m_in.take(static_cast<std::size_t>(length), "bytes value"));
        }
        default:
            return bad("unreadable kind");
        }
    }

    // Both date kinds end here with the same limits as the fast date read. Day 1 is 1 January of
    // year 1.
    template <class Bad> static PacketValue dateValue(std::int64_t day, std::int64_t ms, Bad& bad)
    {
        if (day < 1 || day > 3652059)
            return bad("day number " + std::to_string(day) + " is out of range");
        return PacketValue::ofReal(detail::joinDateTime(day, ms));
    }

    // Turns packed decimal digits into a whole number at the field's scale: 12.5 in a field of
    // scale 4 becomes 125000. The top bit of the second byte is the sign, its low six bits the
    // number of decimal places.
    template <class Bad> static PacketValue bcdValue(std::string_view raw, int scale, Bad& bad)
    {
        const auto precision = static_cast<unsigned char>(raw[0]);
        const auto signPlaces = static_cast<unsigned char>(raw[1]);
        const int places = signPlaces & 0x3F;
        // The limit of 32 digits also guards the loop below: its last read is byte 2 + 31 / 2 =
        // 17, the end of the 18 bytes.
        if (precision > 32 || places > precision)
            return bad("decimal of precision " + std::to_string(precision) + " and " +
                       std::to_string(places) + " places");
        // At most 19 significant digits: that many always fit the unsigned accumulator.
        std::uint64_t magnitude = 0;
        int significant = 0;
        for (int i = 0; i < precision; ++i) {
            const auto byte = static_cast<unsigned char>(raw[2 + i / 2]);
            // The high nibble holds the earlier digit: the byte 0x12 reads as 1, then 2.
            const unsigned digit = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
            if (digit > 9)
                return bad("decimal with a nibble of " + std::to_string(digit));
            // Leading zeros are not counted, so a number padded to 32 digits is fine as long as 19
            // or fewer matter.
            if (significant > 0 || digit != 0)
                ++significant;
            if (significant > 19)
                return bad("decimal with more than 19 significant digits");
            magnitude = magnitude * 10 + digit;
        }
        constexpr auto kLargest =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // Nineteen digits fit the unsigned accumulator but may exceed the signed limit of
        // 9223372036854775807.
        if (magnitude > kLargest)
            return bad("decimal does not fit 64 bits");
        // To the field's scale: more places round half away from zero, fewer add zeros.
        for (int p = places; p < scale; ++p) {
            // Tested before multiplying, as a wrapped product could look like a valid smaller
            // number.
            if (magnitude > kLargest / 10)
                return bad("decimal does not fit the field's scale");
            magnitude *= 10;
        }
        // 1.235 at scale 2 is 1235 with divisor 10: the rest of 5 doubled reaches 10, so 123
        // becomes 124.
        if (places > scale) {
            const auto divisor = static_cast<std::uint64_t>(detail::powerOfTen(places - scale));
            const std::uint64_t rest = magnitude % divisor;
            magnitude /= divisor;
            if (rest * 2 >= divisor)
                ++magnitude;
        }
        const auto value = static_cast<std::int64_t>(magnitude);
        // The sign comes last, so negatives round away from zero too: -1.235 gives -124. The
        // magnitude is at most the signed maximum, so negating it cannot overflow.
        return PacketValue::ofWhole((signPlaces & 0x80) != 0 ? -value : value);
    }

    // Fills all eight places from the right and keeps leading zeros, so the kind and size always
    // stand in the same columns of the message.
    static std::string hex(std::uint32_t word)
    {
        static const char digits[] = "0123456789ABCDEF";
        std::string text(8, '0');
        for (int i = 7; i >= 0; --i, word >>= 4)
            text[static_cast<std::size_t>(i)] = digits[word & 15];
        return text;
    }

    std::string_view m_bytes;
    Reader m_in;
    PacketSink& m_sink;
    std::vector<PacketField> m_fields;
    std::vector<Column> m_columns;
    // Built from m_sink, so it must stay declared after it: members are initialized in the order
    // of their declaration.
    detail::ChangeLog m_changeLog{m_sink};
    std::vector<std::string> m_scratch; // converted text of each field, handed to the sink
};

} // namespace

// Looks at the size and the first four bytes alone. Anything else, empty input included, is
// reported as XML without a look at its content, so the result does not say that the packet is
// well formed.
PacketEncoding detectPacketEncoding(std::string_view bytes)
{
    if (bytes.size() >= 24 && static_cast<unsigned char>(bytes[0]) == 0x96 &&
        static_cast<unsigned char>(bytes[1]) == 0x19 &&
        static_cast<unsigned char>(bytes[2]) == 0xE0 &&
        static_cast<unsigned char>(bytes[3]) == 0xBD)
        return PacketEncoding::Binary;
    return PacketEncoding::Xml;
}

// A fresh reader serves each call. Rows go to the sink while reading, so it may already hold part
// of the data when a later failure is thrown, and bytes must stay alive throughout.
void readBinaryPacket(std::string_view bytes, PacketSink& sink)
{
    BinaryPacketReader(bytes, sink).read();
}

} // namespace vek
