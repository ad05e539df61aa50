// The XML encoding of data packets, read by a small scanner of our own: the engine's XML is
// not always well-formed XML (Windows-1252 bytes without an encoding declaration), and a packet
// needs no document tree, only its fields and the attributes of each row.
#include "platform/core/dataset/packet/PacketReader.h"

#include "platform/core/dataset/packet/Packet_p.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/Cp1252.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace vek {
namespace {

using detail::packetError;

// The four characters XML counts as white space. Other control bytes, such as a form feed, are not
// blanks, so between tags they are reported as unexpected text.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Filled at compile time, one entry per byte value. Bytes from 0x80 up count as name characters,
// so a name with accented letters stays whole both in Windows-1252 and in UTF-8, before anything
// is decoded. The first character has no rule of its own: a name may begin with a digit.
constexpr auto kNameChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                             (c >= '0' && c <= '9') || c == '_' || c == ':' ||
                                             c == '.' || c == '-' || c >= 0x80;
    return table;
}();

bool isNameChar(char c)
{
    // Where char is signed, a byte such as 0xE9 is negative, so it has to become unsigned before
    // it can serve as an index.
    return kNameChars[static_cast<unsigned char>(c)];
}

// Compares the lengths first, so the loop can index both views with one counter. readRow asks this
// for an attribute it finds where the next field in order is expected.
bool sameBytes(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i])
            return false;
    return true;
}

// Whether text is valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Eight ASCII bytes at a time.
        if (end - p >= 8) {
            std::uint64_t word;
            // Copied with memcpy because p need not be aligned for a 64-bit read. The mask tests
            // the top bit of each of the eight bytes, so the byte order of the machine does not
            // matter.
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        std::uint32_t point;
        // 0xC0 and 0xC1 could start only overlong forms of ASCII characters, and 0x80 to 0xBF are
        // continuation bytes, so neither may lead a sequence.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (p[i] & 0x3F);
        }
        // The lead byte alone does not rule out every bad form. E0 80 80 gives point 0, which is
        // overlong for three bytes; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives
        // 0x110000, past the last code point.
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (length == 4 && (point < 0x10000 || point > 0x10FFFF)))
            return false;
        p += length;
    }
    return true;
}

// One name="value" pair as scanned. Both views point into the packet text, so they hold as long as
// the caller's bytes do. Entities in the value are still undecoded; decodeInto resolves them when
// the value is used.
struct Attribute
{
    std::string_view name;
    std::string_view value; // raw, between the quotes
    // Counted from the start of m_text, as fail expects it, not from the start of the caller's
    // bytes.
    std::size_t offset = 0;
};

// A tag as nextTag gives it. Callers reuse one Tag for many calls, and each call overwrites it, so
// whatever is needed later has to be copied out first.
struct Tag
{
    std::string_view name;
    bool closing = false;
    bool selfClosing = false;
    std::size_t offset = 0;
    std::vector<Attribute> attributes;

    // Searches in order and compares case-sensitively, so the first of two attributes with the
    // same name wins. The pointer goes stale when nextTag fills this Tag again.
    const Attribute* find(std::string_view attribute) const
    {
        for (const auto& a : attributes)
            if (a.name == attribute)
                return &a;
        return nullptr;
    }
};

// How a field's text is read.
enum class TextForm { Integer, Boolean, Float, Decimal, Date, Time, DateTime, Text, Base64 };

// What a row needs to know of a field besides its PacketField. An entry of m_columns and the entry
// of m_fields with the same index describe the same field.
struct Column
{
    // The raw, undecoded bytes of attrname, because readRow compares them with the raw attribute
    // names of the rows. The decoded name goes to PacketField::name instead.
    std::string attrName;
    TextForm form = TextForm::Text;
};

// Reads one packet in a single forward pass and hands it to a sink without building a tree.
// m_position moves through m_text; the metadata fills m_fields and m_columns, which then decide
// how the attributes of each row are read. The sink gets the fields before the first row, then
// row() and its values for each row, and at the end the change log's corrections. All errors leave
// through fail as exceptions, so an object serves for one read().
class XmlPacketReader
{
public:
    XmlPacketReader(std::string_view bytes, PacketSink& sink) : m_text(bytes), m_sink(sink) {}

    // Accepts a whole DATAPACKET, or a text that starts directly with METADATA and has no
    // enclosing element.
    void read()
    {
        decideEncoding();
        skipMisc();
        Tag tag;
        if (!nextTag(tag))
            fail("the packet holds no DATAPACKET element", m_position);
        if (tag.name == "DATAPACKET" && !tag.closing) {
            if (tag.selfClosing)
                fail("the DATAPACKET element is empty", tag.offset);
            readDataPacket();
        } else if (tag.name == "METADATA" && !tag.closing) {
            readMetadata(tag);
            // The empty name says that no element encloses what follows, so the end of the text
            // ends the packet, and a closing tag at this level is an error.
            readAfterMetadata("");
        } else {
            fail("the packet starts with element <" + std::string(tag.name) +
                     "> instead of DATAPACKET",
                 tag.offset);
        }
        skipMisc();
        if (m_position != m_text.size())
            fail("text follows the end of the DATAPACKET element", m_position);
        // Has to come last: a "not changed" value may be copied from any row, and dropping rows
        // shifts the indexes that the change log refers to.
        m_changeLog.resolve(m_sink);
    }

private:
    // Takes a position in m_text and adds m_base, so the message counts from byte 0 of what the
    // caller passed. With a byte order mark, position 10 is reported as byte 13.
    [[noreturn]] void fail(const std::string& what, std::size_t at) const
    {
        packetError(what + " at byte " + std::to_string(at + m_base));
    }

    // Sets m_utf8 when the text is to be converted from UTF-8. Each early return leaves it false,
    // and the bytes are then taken as Windows-1252 as they stand. Nothing here is an error: a
    // declaration that cannot be understood simply names no encoding.
    void decideEncoding()
    {
        // The mark decides for UTF-8 whatever the declaration says. It is cut off before scanning
        // starts, while m_position is still 0, and m_base keeps its length for error messages.
        if (m_text.size() >= 3 && m_text.substr(0, 3) == "\xEF\xBB\xBF") {
            m_text.remove_prefix(3);
            m_base = 3;
            m_utf8 = true;
            return;
        }
        // The declaration names UTF-8 and the whole text is valid UTF-8.
        std::size_t start = 0;
        while (start < m_text.size() && isBlank(m_text[start]))
            ++start;
        if (m_text.substr(start, 5) != "<?xml")
            return;
        const std::size_t end = m_text.find("?>", start);
        if (end == std::string_view::npos)
            return;
        const std::string_view declaration = m_text.substr(start, end - start);
        const std::size_t at = declaration.find("encoding");
        if (at == std::string_view::npos)
            return;
        // Steps over the eight letters of "encoding". Blanks may stand on both sides of the "=",
        // and either kind of quote may enclose the name.
        std::size_t p = at + 8;
        while (p < declaration.size() && isBlank(declaration[p]))
            ++p;
        if (p >= declaration.size() || declaration[p] != '=')
            return;
        ++p;
        while (p < declaration.size() && isBlank(declaration[p]))
            ++p;
        if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\''))
            return;
        const char quote = declaration[p];
        const std::size_t close = declaration.find(quote, p + 1);
        if (close == std::string_view::npos)
            return;
        const std::string_view name = declaration.substr(p + 1, close - p - 1);
        // A text that claims UTF-8 but holds a lone Windows-1252 byte, such as 0xE9 followed by an
        // ASCII letter, fails the check and is read as Windows-1252 throughout. The costly check
        // runs only if the name matches.
        if ((equalsNoCase(name, "UTF-8") || equalsNoCase(name, "UTF8")) && isValidUtf8(m_text))
            m_utf8 = true;
    }

    // Blanks, the declaration and other processing instructions, comments.
    void skipMisc()
    {
        // Repeats because blanks, comments and instructions may follow each other in any order. It
        // stops at the first thing that is none of them, possibly the end of the text, and leaves
        // m_position there.
        for (;;) {
            while (m_position < m_text.size() && isBlank(m_text[m_position]))
                ++m_position;
            // Most often the next tag follows at once.
            if (m_position + 1 >= m_text.size() || m_text[m_position] != '<' ||
                (m_text[m_position + 1] != '?' && m_text[m_position + 1] != '!'))
                return;
            if (m_text.compare(m_position, 2, "<?") == 0) {
                // The search begins behind the opening "<?", so the question mark in "<?>" cannot
                // serve as part of the closing "?>" as well. The comment branch skips its four
                // opening characters for the same reason.
                const std::size_t end = m_text.find("?>", m_position + 2);
                if (end == std::string_view::npos)
                    fail("unclosed processing instruction", m_position);
                m_position = end + 2;
            } else if (m_text.compare(m_position, 4, "<!--") == 0) {
                const std::size_t end = m_text.find("-->", m_position + 4);
                if (end == std::string_view::npos)
                    fail("unclosed comment", m_position);
                m_position = end + 3;
            } else if (m_text.compare(m_position, 9, "<!DOCTYPE") == 0) {
                const std::size_t end = m_text.find('>', m_position);
                if (end == std::string_view::npos)
                    fail("unclosed document type", m_position);
                m_position = end + 1;
            } else {
                // Any other "<!", such as the start of a CDATA section, is left in place for
                // nextTag to report.
                return;
            }
        }
    }

    // The next tag after blanks, comments and processing instructions; false at the end of the
    // text. Text between tags other than blanks is an error.
    bool nextTag(Tag& tag)
    {
        skipMisc();
        if (m_position >= m_text.size())
            return false;
        const std::size_t start = m_position;
        if (m_text[m_position] != '<')
            fail("unexpected text outside of a tag", m_position);
        if (m_text.compare(m_position, 9, "<![CDATA[") == 0)
            fail("CDATA sections are not supported", m_position);
        ++m_position;
        // The caller's Tag still holds the previous tag, so each member is set anew. Without the
        // clear, attributes of earlier tags would pile up and find would return them.
        tag.offset = start;
        tag.closing = false;
        tag.selfClosing = false;
        tag.attributes.clear();
        if (m_position < m_text.size() && m_text[m_position] == '/') {
            tag.closing = true;
            ++m_position;
        }
        // The name has to follow "<" or "</" at once; a blank there gives the "missing element
        // name" error.
        tag.name = name("element name");
        for (;;) {
            while (m_position < m_text.size() && isBlank(m_text[m_position]))
                ++m_position;
            if (m_position >= m_text.size())
                fail("unclosed tag <" + std::string(tag.name) + ">", start);
            const char c = m_text[m_position];
            if (c == '>') {
                ++m_position;
                return true;
            }
            // In a closing tag a "/" is not taken as the end; it falls through to the check below
            // and is reported there.
            if (c == '/' && !tag.closing) {
                if (m_position + 1 >= m_text.size() || m_text[m_position + 1] != '>')
                    fail("'/' inside tag <" + std::string(tag.name) + ">", m_position);
                m_position += 2;
                tag.selfClosing = true;
                return true;
            }
            // A closing tag may hold blanks before its ">", but nothing else.
            if (tag.closing)
                fail("attributes in the closing tag </" + std::string(tag.name) + ">", m_position);
            Attribute attribute;
            attribute.offset = m_position;
            // The order matters: name leaves m_position behind the name, where attributeValue
            // looks for the "=". Since name fails on an empty name, each round moves forward and
            // the loop ends. No blank is required between one value and the next name.
            attribute.name = name("attribute name");
            attribute.value = attributeValue(attribute.name);
            tag.attributes.push_back(attribute);
        }
    }

    // Takes the longest run of name characters at m_position and leaves m_position on the first
    // character that is none. An empty run is an error that uses what, so callers always get at
    // least one character. The result is a view into m_text.
    std::string_view name(const char* what)
    {
        const std::size_t start = m_position;
        while (m_position < m_text.size() && isNameChar(m_text[m_position]))
            ++m_position;
        if (m_position == start)
            fail(std::string("missing ") + what, start);
        return m_text.substr(start, m_position - start);
    }

    // Skips the content of an element whose open tag was read, up to its closing tag.
    void skipElement(const Tag& open)
    {
        // A self-closing element has no closing tag; searching for one would swallow the tags of
        // its parent.
        if (open.selfClosing)
            return;
        Tag tag;
        // Counts open elements instead of recursing, so deep nesting takes no stack. In
        // <A><B/><C></C></A>, with A already open, the depth goes 1, 1, 2, 1, 0. Names of closing
        // tags are not compared with those of the opening ones.
        int depth = 1;
        while (depth > 0) {
            // nextTag reports text between tags as an error, but a skipped element may well
            // contain some, so that text is passed over first.
            skipTextUpToTag();
            if (!nextTag(tag))
                fail("element <" + std::string(open.name) + "> is not closed", open.offset);
            if (tag.closing)
                --depth;
            else if (!tag.selfClosing)
                ++depth;
        }
    }

    // Moves to the next "<", or to the end of the text when there is none; nextTag then returns
    // false and skipElement reports the unclosed element.
    void skipTextUpToTag()
    {
        const void* next = std::memchr(m_text.data() + m_position, '<', m_text.size() - m_position);
        m_position = next ? static_cast<std::size_t>(static_cast<const char*>(next) - m_text.data())
                          : m_text.size();
    }

    void expectClosing(const Tag& tag, std::string_view name)
    {
        if (!tag.closing || tag.name != name)
            fail("expected </" + std::string(name) + ">, found <" +
                     std::string(tag.closing ? "/" : "") + std::string(tag.name) + ">",
                 tag.offset);
    }

    // Entered behind the opening DATAPACKET tag, whose attributes are not looked at. METADATA has
    // to be the first child, because rows cannot be read without the fields it declares.
    void readDataPacket()
    {
        Tag tag;
        if (!nextTag(tag))
            fail("the DATAPACKET element is not closed", m_position);
        if (tag.name != "METADATA" || tag.closing)
            fail("expected <METADATA>, found <" + std::string(tag.name) + ">", tag.offset);
        readMetadata(tag);
        readAfterMetadata("DATAPACKET");
    }

    // Reads what follows the metadata up to the closing tag of the given name, or to the end of
    // the text when the name is empty. The first ROWDATA is read; a second one is skipped like any
    // unknown element. A packet without ROWDATA is accepted and has fields but no rows.
    void readAfterMetadata(std::string_view closing)
    {
        Tag tag;
        bool rowsRead = false;
        for (;;) {
            if (!nextTag(tag)) {
                if (closing.empty())
                    return;
                fail("the DATAPACKET element is not closed", m_position);
            }
            if (tag.closing) {
                if (tag.name == "PARAMS")
                    continue; // a stray closing tag some old writers add
                if (!closing.empty())
                    expectClosing(tag, closing);
                else
                    fail("unexpected closing tag </" + std::string(tag.name) + ">", tag.offset);
                return;
            }
            if (tag.name == "ROWDATA" && !rowsRead) {
                readRows(tag);
                rowsRead = true;
            } else {
                skipElement(tag);
            }
        }
    }

    // Accepts FIELDS and PARAMS in either order and skips other elements. FIELDS has to be there,
    // and a second one is skipped. PARAMS may come first, so the sink can be told the LCID before
    // it gets the fields.
    void readMetadata(const Tag& open)
    {
        if (open.selfClosing)
            fail("the METADATA element is empty", open.offset);
        Tag tag;
        bool fieldsRead = false;
        for (;;) {
            if (!nextTag(tag))
                fail("the METADATA element is not closed", open.offset);
            if (tag.closing) {
                if (tag.name == "PARAMS")
                    continue;
                expectClosing(tag, "METADATA");
                break;
            }
            if (tag.name == "FIELDS" && !fieldsRead) {
                readFields(tag);
                fieldsRead = true;
            } else if (tag.name == "PARAMS") {
                readParams(tag);
            } else {
                skipElement(tag);
            }
        }
        if (!fieldsRead)
            fail("the METADATA element has no FIELDS", open.offset);
        // Sent once METADATA is closed and before any row: DataPacketSink, for one, sizes each row
        // by the number of fields it has been given.
        m_sink.fields(m_fields);
        // Attribute names of the rows, looked up when they do not come in field order.
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            m_columnByName.emplace(m_columns[i].attrName, i);
    }

    // A self-closing FIELDS is accepted and gives a packet without fields. Otherwise FIELD
    // elements are read until the closing tag, and any other element is an error.
    void readFields(const Tag& open)
    {
        if (open.selfClosing)
            return;
        Tag tag;
        for (;;) {
            if (!nextTag(tag))
                fail("the FIELDS element is not closed", open.offset);
            if (tag.closing) {
                expectClosing(tag, "FIELDS");
                return;
            }
            if (tag.name != "FIELD")
                fail("unexpected element <" + std::string(tag.name) + "> in FIELDS", tag.offset);
            // Has to run before the children are scanned, since the next nextTag call replaces the
            // attributes in tag.
            readField(tag);
            if (!tag.selfClosing) {
                // A copy, because the loop below reads the children into tag. Its offset lets the
                // error point at the FIELD that is not closed. Inside this block it hides the
                // parameter of the same name.
                const Tag open = tag;
                // PARAM children are properties a result set does not need; nested FIELDS
                // would be a nested table.
                for (;;) {
                    if (!nextTag(tag))
                        fail("the FIELD element is not closed", open.offset);
                    if (tag.closing) {
                        expectClosing(tag, "FIELD");
                        break;
                    }
                    if (tag.name == "FIELDS")
                        fail("nested fields are not supported", tag.offset);
                    skipElement(tag);
                }
            }
        }
    }

    // Turns one FIELD tag into a PacketField for the sink and a Column for reading the rows. The
    // fieldtype gives the type, refined in some cases by SUBTYPE and WIDTH. Both results are
    // appended together at the end, which keeps the indexes of m_fields and m_columns equal.
    void readField(const Tag& tag)
    {
        const auto text = [&](std::string_view attribute) -> std::string {
            const Attribute* found = tag.find(attribute);
            return found ? decodeText(*found) : std::string();
        };
        // Looks for the upper-case spelling first, then the lower-case one, and gives the fallback
        // if neither is there. An attribute that is present has to be a number from 0 to
        // 0x7FFFFFFF from end to end, so an empty value or "12px" is an error. A width of -1 can
        // therefore only mean that none was given.
        const auto number = [&](std::string_view upper, std::string_view lower,
                                std::int64_t fallback) {
            const Attribute* found = tag.find(upper);
            if (!found)
                found = tag.find(lower);
            if (!found)
                return fallback;
            std::int64_t value = 0;
            const auto* first = found->value.data();
            const auto* last = first + found->value.size();
            const auto result = std::from_chars(first, last, value);
            if (result.ec != std::errc() || result.ptr != last || value < 0 || value > 0x7FFFFFFF)
                fail("attribute " + std::string(found->name) + " is no valid number",
                     found->offset);
            return value;
        };
        const Attribute* attrName = tag.find("attrname");
        if (!attrName)
            fail("a FIELD has no attrname", tag.offset);
        const Attribute* typeToken = tag.find("fieldtype");
        if (!typeToken)
            fail("field " + std::string(attrName->value) + " has no fieldtype", tag.offset);
        PacketField field;
        Column column;
        column.attrName = std::string(attrName->value);
        // A fieldname, when present, is the name shown to the data set, while rows still use
        // attrname. An empty fieldname does not fall back to attrname but fails in the next check.
        field.name = tag.find("fieldname") ? text("fieldname") : decodeText(*attrName);
        if (field.name.empty())
            fail("a FIELD has an empty name", tag.offset);
        const std::string subtype = text("SUBTYPE");
        const std::int64_t width = number("WIDTH", "width", -1);
        const std::int64_t decimals = number("DECIMALS", "decimals", 0);
        const std::string_view token = typeToken->value;
        const auto is = [&](std::string_view name) { return equalsNoCase(token, name); };
        if (is("i1") || is("i2")) {
            field.type = ftSmallint;
            column.form = TextForm::Integer;
        } else if (is("i4") || is("i") || is("int")) {
            // The same fieldtype covers plain and self-numbering integers; the SUBTYPE tells them
            // apart.
            field.type = equalsNoCase(subtype, "Autoinc") ? ftAutoInc : ftInteger;
            column.form = TextForm::Integer;
        } else if (is("i8") || is("ui4") || is("uint") || is("ui8")) {
            // An unsigned 32-bit number can reach 4294967295, too much for a signed 32-bit type,
            // hence the 64-bit one. Rows are read into a signed 64-bit number, so a ui8 value
            // above 9223372036854775807 is reported as no whole number.
            field.type = ftLargeint;
            column.form = TextForm::Integer;
        } else if (is("ui1") || is("ui2")) {
            field.type = ftWord;
            column.form = TextForm::Integer;
        } else if (is("r8") || is("r4") || is("r10")) {
            // The condition is the whole "r8 and Money" test: a Money subtype on r4 or r10 still
            // gives ftFloat.
            field.type = is("r8") && equalsNoCase(subtype, "Money") ? ftCurrency : ftFloat;
            column.form = TextForm::Float;
        } else if (is("fixed") || is("fixedFMT")) {
            field.type = is("fixed") ? ftBCD : ftFMTBcd;
            // WIDTH is the number of digits, capped at 32, which also stands in for a missing or
            // zero width. A WIDTH of 40 becomes 32, one of 10 stays 10.
            field.size = width > 0 ? static_cast<int>(std::min<std::int64_t>(width, 32)) : 32;
            // The value is kept as a 64-bit whole number times 10^scale, and 10^18 is the highest
            // power of ten that fits; powerOfTen takes no more either.
            if (decimals > 18)
                fail("field " + field.name + " has more than 18 decimals", tag.offset);
            field.scale = static_cast<int>(decimals);
            column.form = TextForm::Decimal;
        } else if (is("boolean")) {
            field.type = ftBoolean;
            column.form = TextForm::Boolean;
        } else if (is("date")) {
            field.type = ftDate;
            column.form = TextForm::Date;
        } else if (is("time")) {
            field.type = ftTime;
            column.form = TextForm::Time;
        } else if (is("dateTime")) {
            field.type = ftDateTime;
            column.form = TextForm::DateTime;
        } else if (is("SQLdateTime")) {
            field.type = ftTimeStamp;
            column.form = TextForm::DateTime;
        } else if (is("string")) {
            // The form is not set for string types, since a Column starts out as Text.
            field.type = equalsNoCase(subtype, "FixedChar") ? ftFixedChar
                         : equalsNoCase(subtype, "Guid")    ? ftGuid
                                                            : ftString;
            field.size = width > 0 ? static_cast<int>(std::min<std::int64_t>(width, 0xFFFF)) : 0;
        } else if (is("string.uni")) {
            field.type = ftWideString;
            // WIDTH is halved for wide strings, so 40 gives a size of 20, and the cap applies
            // after halving. A missing width gives 0.
            field.size =
                width > 0 ? static_cast<int>(std::min<std::int64_t>(width / 2, 0xFFFF)) : 0;
        } else if (is("bin.hex")) {
            // Three cases share this fieldtype: without SUBTYPE it is plain bytes, "Binary" with a
            // positive width is variable-length bytes, and anything else is a blob. "Binary"
            // without a width thus ends up with blobTypeOfSubtype.
            if (subtype.empty()) {
                field.type = ftBytes;
                field.size =
                    width > 0 ? static_cast<int>(std::min<std::int64_t>(width, 0xFFFF)) : 0;
            } else if (equalsNoCase(subtype, "Binary") && width > 0) {
                field.type = ftVarBytes;
                field.size = static_cast<int>(std::min<std::int64_t>(width, 0xFFFF));
            } else {
                field.type = detail::blobTypeOfSubtype(subtype);
            }
            // The form follows from the type chosen above, so this has to come after it. Text
            // blobs are decoded like strings, other content is base64 despite the name of the
            // fieldtype. WideText is asked for by name, so it is read as text whatever blob type
            // it was given.
            column.form = isTextBlobType(field.type) || equalsNoCase(subtype, "WideText")
                              ? TextForm::Text
                              : TextForm::Base64;
        } else {
            fail("field " + field.name + " has the unsupported fieldtype " + std::string(token),
                 typeToken->offset);
        }
        // Sets the bit when the attribute is "true" in any letter case. A missing attribute or any
        // other value leaves it clear and is no error.
        const auto flag = [&](std::string_view name, unsigned bit) {
            const Attribute* found = tag.find(name);
            if (found && equalsNoCase(found->value, "true"))
                field.attributes |= bit;
        };
        flag("hidden", PacketFieldHidden);
        flag("readonly", PacketFieldReadOnly);
        flag("required", PacketFieldRequired);
        flag("linkfield", PacketFieldLink);
        m_fields.push_back(std::move(field));
        m_columns.push_back(std::move(column));
    }

    // The parameters are attributes of the tag itself; child elements are skipped. An LCID that is
    // no positive number is ignored, while a malformed CHANGE_LOG stops the reading.
    void readParams(const Tag& open)
    {
        for (const auto& attribute : open.attributes) {
            if (attribute.name == "LCID") {
                int lcid = 0;
                const auto result = std::from_chars(
                    attribute.value.data(), attribute.value.data() + attribute.value.size(), lcid);
                if (result.ec == std::errc() && lcid > 0)
                    m_sink.lcid(lcid);
            } else if (attribute.name == "CHANGE_LOG") {
                readChangeLog(attribute);
            }
        }
        skipElement(open);
    }

    // Collects the blank-separated numbers and takes them in groups of three: a row, its original,
    // and a third number that is not used. "2 1 4 3 2 4" says that row 2 has original 1 and row 3
    // has original 2, counted from 1. An incomplete last group is dropped. The rows are not read
    // yet at this point, so whether they exist is checked in ChangeLog::resolve.
    void readChangeLog(const Attribute& attribute)
    {
        std::vector<std::uint64_t> numbers;
        const char* p = attribute.value.data();
        const char* end = p + attribute.value.size();
        while (p < end) {
            while (p < end && isBlank(*p))
                ++p;
            if (p == end)
                break;
            std::uint64_t number = 0;
            const auto result = std::from_chars(p, end, number);
            if (result.ec != std::errc())
                fail("CHANGE_LOG holds no list of numbers", attribute.offset);
            numbers.push_back(number);
            // from_chars stops behind the last digit and has read at least one when it succeeds,
            // so the loop moves on. In "12,3" the comma is met in the next round and fails there.
            p = result.ptr;
        }
        for (std::size_t i = 0; i + 3 <= numbers.size(); i += 3)
            m_changeLog.original(numbers[i], numbers[i + 1]);
    }

    void readRows(const Tag& open)
    {
        if (open.selfClosing)
            return;
        // Sized here, when the fields are known; readRow only resets the flags and counts on one
        // entry per column.
        m_present.assign(m_columns.size(), 0);
        Tag tag;
        for (;;) {
            skipMisc();
            // Looks at the four bytes without moving, because readRow expects m_position on the
            // "<". Row tags thus bypass nextTag and its attribute list. The closing </ROWDATA> has
            // a "/" in second place and goes the ordinary way below.
            if (m_position + 4 <= m_text.size() && m_text[m_position] == '<' &&
                m_text[m_position + 1] == 'R' && m_text[m_position + 2] == 'O' &&
                m_text[m_position + 3] == 'W') {
                readRow();
                continue;
            }
            if (!nextTag(tag))
                fail("the ROWDATA element is not closed", open.offset);
            if (tag.closing) {
                expectClosing(tag, "ROWDATA");
                return;
            }
            fail("unexpected element <" + std::string(tag.name) + "> in ROWDATA", tag.offset);
        }
    }

    // One ROW element (its name begins with ROW; nested rows are named ROW and a field name),
    // its attributes handed to the sink as they are scanned.
    void readRow()
    {
        const std::size_t start = m_position;
        ++m_position;
        const std::string_view elementName = name("element name");
        const auto rowIndex = m_rowCount++;
        // Opens the row in the sink before any value is sent, since DataPacketSink::value writes
        // to the last row it holds. A row without attributes still counts as a row.
        m_sink.row();
        const std::size_t fieldCount = m_columns.size();
        std::fill(m_present.begin(), m_present.end(), 0);
        unsigned status = 0;
        // The field whose attribute should come next. As long as attributes come in field order,
        // one comparison finds the column and no hash lookup is needed.
        std::size_t expected = 0;
        bool selfClosing = false;
        for (;;) {
            while (m_position < m_text.size() && isBlank(m_text[m_position]))
                ++m_position;
            if (m_position >= m_text.size())
                fail("unclosed tag <" + std::string(elementName) + ">", start);
            const char c = m_text[m_position];
            if (c == '>') {
                ++m_position;
                break;
            }
            if (c == '/') {
                if (m_position + 1 >= m_text.size() || m_text[m_position + 1] != '>')
                    fail("'/' inside tag <" + std::string(elementName) + ">", m_position);
                m_position += 2;
                selfClosing = true;
                break;
            }
            Attribute attribute;
            attribute.offset = m_position;
            attribute.name = name("attribute name");
            attribute.value = attributeValue(attribute.name);
            std::size_t index;
            const std::string* expectedName =
                expected < fieldCount ? &m_columns[expected].attrName : nullptr;
            // With fields A, B and C and a row naming A and C, A matches at 0; C does not match B,
            // is looked up and gives 2. Once the last field is passed there is no expected name,
            // and further attributes go to the branches below.
            if (expectedName && sameBytes(attribute.name, *expectedName)) {
                index = expected;
            } else if (attribute.name == "RowState") {
                std::uint32_t number = 0;
                const auto result =
                    std::from_chars(attribute.value.data(),
                                    attribute.value.data() + attribute.value.size(), number);
                if (result.ec != std::errc() || number > 0xFF)
                    fail("RowState is no valid number", attribute.offset);
                // Kept until the tag is finished, so RowState may stand before, between or after
                // the field attributes.
                status = number;
                continue;
            } else {
                // If two fields share an attrname, the map holds the first, because emplace does
                // not replace an entry.
                const auto found = m_columnByName.find(std::string(attribute.name));
                if (found == m_columnByName.end())
                    continue; // an attribute of no field: the engine ignores it too
                index = found->second;
            }
            // Continues from the field just found, so a row that leaves out some fields pays for
            // one lookup per gap and then matches in order again.
            expected = index + 1;
            // Set even if the value turns out to be NULL. In a changed row an integer attribute
            // with empty text means the field became NULL, while a missing attribute means it kept
            // its old value.
            m_present[index] = 1;
            // The text in the result may point into m_scratch, which the next call of value
            // overwrites, so it has to reach the sink within this round.
            const PacketValue read = value(m_columns[index], m_fields[index], attribute, rowIndex);
            // NULL is not sent: the sink starts a row with NULL in each field, as
            // PacketSink::rowValues assumes too.
            if (read.kind != PacketValue::Kind::Null)
                m_sink.value(index, read);
        }
        if (rowIndex == 0) {
            // The rest of the text in rows like the first one: room for that many.
            const std::size_t length = std::max<std::size_t>(m_position - start, 32);
            // An estimate from the length of the first row's opening tag: 200 bytes with 20000
            // left from its start gives room for 101 rows. The lower bound of 32 keeps a tiny
            // first row such as <ROW/> from inflating it. It is only a hint, which a sink may cut
            // down or ignore.
            m_sink.reserveRows((m_text.size() - start) / length + 1);
        }
        if (!selfClosing) {
            // Stands in for the opening tag that was scanned here without a Tag. skipElement needs
            // its name and offset for the error message, and selfClosing left false so that it
            // looks for the closing tag.
            Tag open;
            open.name = elementName;
            open.offset = start;
            skipElement(open); // nested rows of a detail table
        }
        // In a changed row an absent attribute means "not changed".
        if ((status & 0x08) != 0)
            for (std::size_t f = 0; f < fieldCount; ++f)
                if (!m_present[f])
                    m_changeLog.notChanged(rowIndex, f);
        // Called for each row, also when the status is 0, because the change log counts its rows
        // by these calls and matches statuses to rows by position.
        m_changeLog.rowRead(static_cast<std::uint8_t>(status));
    }

    // After an attribute's name: blanks, "=", blanks and the quoted value, whose raw text it
    // gives.
    std::string_view attributeValue(std::string_view attributeName)
    {
        while (m_position < m_text.size() && isBlank(m_text[m_position]))
            ++m_position;
        if (m_position >= m_text.size() || m_text[m_position] != '=')
            fail("attribute " + std::string(attributeName) + " has no '='", m_position);
        ++m_position;
        while (m_position < m_text.size() && isBlank(m_text[m_position]))
            ++m_position;
        if (m_position >= m_text.size() ||
            (m_text[m_position] != '"' && m_text[m_position] != '\''))
            fail("the value of attribute " + std::string(attributeName) + " is not quoted",
                 m_position);
        const char quote = m_text[m_position];
        // Values are mostly short: look at a few bytes before asking memchr.
        std::size_t closeAt = m_position + 1;
        // The limit of the short look: 16 bytes from the start of the value, or the end of the
        // text if that is nearer.
        const std::size_t near = std::min(m_text.size(), closeAt + 16);
        while (closeAt < near && m_text[closeAt] != quote)
            ++closeAt;
        // No quote was found in the short look. memchr goes on from where it stopped, unless the
        // text has ended there, which counts as not closed. m_position still stands on the opening
        // quote, so the error points at it.
        if (closeAt == near) {
            const void* close =
                closeAt < m_text.size()
                    ? std::memchr(m_text.data() + closeAt, quote, m_text.size() - closeAt)
                    : nullptr;
            if (!close)
                fail("the value of attribute " + std::string(attributeName) + " is not closed",
                     m_position);
            closeAt = static_cast<std::size_t>(static_cast<const char*>(close) - m_text.data());
        }
        const std::string_view value = m_text.substr(m_position + 1, closeAt - m_position - 1);
        m_position = closeAt + 1;
        return value;
    }

    bool hasAttribute(const Tag& tag, std::size_t field) const
    {
        return tag.find(m_columns[field].attrName) != nullptr;
    }

    // For names and subtypes in the metadata: gives a string of its own, independent of the packet
    // text and of the scratch buffer.
    std::string decodeText(const Attribute& attribute) const
    {
        std::string scratch;
        return std::string(decodeInto(attribute, scratch));
    }

    // Decodes an attribute's raw text: entities, and UTF-8 to Windows-1252 in UTF-8 mode. Text
    // that needs no change is given as it stands, other text is decoded into out.
    std::string_view decodeInto(const Attribute& attribute, std::string& out) const
    {
        const std::string_view raw = attribute.value;
        out.clear();
        // In Windows-1252 mode only an "&" calls for decoding, since the bytes are already in the
        // target encoding. In UTF-8 mode a byte from 0x80 up does as well.
        bool plain = raw.find('&') == std::string_view::npos;
        if (plain && m_utf8)
            for (const char c : raw)
                if (static_cast<unsigned char>(c) >= 0x80) {
                    plain = false;
                    break;
                }
        // The result then points into the packet text and nothing is copied. Otherwise it points
        // into out and holds until out is changed.
        if (plain)
            return raw;
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size();) {
            const char c = raw[i];
            if (c == '&') {
                const std::size_t end = raw.find(';', i + 1);
                // Allows up to 11 characters between "&" and ";", more than the longest reference
                // to a code point without leading zeros needs: "#x10FFFF" has 8. A bare "&" in a
                // value is an error.
                if (end == std::string_view::npos || end - i > 12)
                    fail("an unterminated character reference in attribute " +
                             std::string(attribute.name),
                         attribute.offset);
                const std::string_view entity = raw.substr(i + 1, end - i - 1);
                if (entity == "lt")
                    out += '<';
                else if (entity == "gt")
                    out += '>';
                else if (entity == "amp")
                    out += '&';
                else if (entity == "quot")
                    out += '"';
                else if (entity == "apos")
                    out += '\'';
                else if (entity.size() > 1 && entity[0] == '#') {
                    std::uint32_t point = 0;
                    const bool hex = entity[1] == 'x' || entity[1] == 'X';
                    // Drops "#" or "#x". Both "&#8364;" and "&#x20AC;" give the number 8364, the
                    // euro sign. "&#x;" leaves no digits and is refused, as are trailing letters
                    // and numbers past 32 bits.
                    const std::string_view digits = entity.substr(hex ? 2 : 1);
                    const auto result = std::from_chars(
                        digits.data(), digits.data() + digits.size(), point, hex ? 16 : 10);
                    if (digits.empty() || result.ec != std::errc() ||
                        result.ptr != digits.data() + digits.size())
                        fail("an invalid character reference &" + std::string(entity) +
                                 "; in attribute " + std::string(attribute.name),
                             attribute.offset);
                    out += cp1252OfCodePoint(point);
                } else {
                    fail("an unknown entity &" + std::string(entity) + "; in attribute " +
                             std::string(attribute.name),
                         attribute.offset);
                }
                i = end + 1;
                continue;
            }
            const auto byte = static_cast<unsigned char>(c);
            if (m_utf8 && byte >= 0x80) {
                // The whole text was checked to be valid UTF-8.
                const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                // Keeps the payload bits of the lead byte; each further byte adds six. E2 82 AC
                // gives 0x02, then 0x82, then 0x20AC. The loop also ends with the value, even if
                // the lead byte announces more bytes.
                std::uint32_t point = byte & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
                for (int k = 1; k < length && i + static_cast<std::size_t>(k) < raw.size(); ++k)
                    point =
                        (point << 6) |
                        (static_cast<unsigned char>(raw[i + static_cast<std::size_t>(k)]) & 0x3Fu);
                out += cp1252OfCodePoint(point);
                i += static_cast<std::size_t>(length);
                continue;
            }
            out += c;
            ++i;
        }
        return out;
    }

    // Reads an attribute in the form its column calls for. A text result is a view into the packet
    // text or into m_scratch and holds until the next call. For numbers, dates and times a text
    // without any digit, such as an empty one, is NULL; text that has digits but does not parse is
    // an error.
    PacketValue value(const Column& column, const PacketField& field, const Attribute& attribute,
                      std::uint32_t row)
    {
        // Throws and so never returns; the PacketValue return type just lets callers write "return
        // bad(...)". Rows are counted from 1 in the message.
        const auto bad = [&](const std::string& what) -> PacketValue {
            fail("row " + std::to_string(row + 1) + ", field " + field.name + ": " + what +
                     " in element ROW",
                 attribute.offset);
        };
        const std::string_view raw = attribute.value;
        switch (column.form) {
        case TextForm::Text:
            return PacketValue::ofText(decodeInto(attribute, m_scratch));
        case TextForm::Base64: {
            // Takes the raw value without resolving entities, as none of the base64 characters
            // needs escaping in an attribute.
            if (!fromBase64(raw, m_scratch))
                return bad("invalid base64 text");
            return PacketValue::ofText(m_scratch);
        }
        case TextForm::Integer: {
            if (!hasDigit(raw))
                return PacketValue{};
            std::int64_t number = 0;
            const char* first = raw.data();
            // from_chars accepts a leading "-" but no "+", so a plus sign is stepped over here.
            // The end pointer has to reach the end of the text, which makes "12 " or "12a" an
            // error.
            if (!raw.empty() && raw[0] == '+')
                ++first;
            const auto result = std::from_chars(first, raw.data() + raw.size(), number);
            if (result.ec != std::errc() || result.ptr != raw.data() + raw.size())
                return bad("'" + std::string(raw) + "' is no whole number");
            return PacketValue::ofWhole(number);
        }
        case TextForm::Float: {
            if (!hasDigit(raw))
                return PacketValue{};
            double number = 0;
            const char* first = raw.data();
            if (!raw.empty() && raw[0] == '+')
                ++first;
            // from_chars expects a decimal point whatever the locale. A number too large for a
            // double, such as 1e999, comes back with an error code and is refused.
            const auto result = std::from_chars(first, raw.data() + raw.size(), number);
            if (result.ec != std::errc() || result.ptr != raw.data() + raw.size() ||
                !std::isfinite(number))
                return bad("'" + std::string(raw) + "' is no number");
            return PacketValue::ofReal(number);
        }
        case TextForm::Decimal: {
            if (!hasDigit(raw))
                return PacketValue{};
            std::int64_t unscaled = 0;
            // The value stays a whole number: "12.5" with a scale of 2 becomes 1250. Readers of
            // the cell need the field's scale to place the point.
            if (!detail::textToScaled(raw, field.scale, unscaled))
                return bad("'" + std::string(raw) + "' is no decimal number of this field");
            return PacketValue::ofWhole(unscaled);
        }
        case TextForm::Boolean:
            if (equalsNoCase(raw, "TRUE") || raw == "1")
                return PacketValue::ofTruth(true);
            if (equalsNoCase(raw, "FALSE") || raw == "0")
                return PacketValue::ofTruth(false);
            // Only an empty text is NULL here; the digit test of the other forms is not used, so "
            // " or "yes" is an error.
            if (raw.empty())
                return PacketValue{};
            return bad("'" + std::string(raw) + "' is no Boolean");
        case TextForm::Date:
        case TextForm::Time:
        case TextForm::DateTime: {
            if (!hasDigit(raw))
                return PacketValue{};
            TDateTime result = 0;
            if (!parseDateTime(raw, column.form, result))
                return bad("'" + std::string(raw) + "' is no valid " +
                           (column.form == TextForm::Date   ? "date"
                            : column.form == TextForm::Time ? "time"
                                                            : "date-time"));
            return PacketValue::ofReal(result);
        }
        }
        // The cases above cover each TextForm, so this is reached only for a value outside the
        // enumeration; it gives the function a result on every path.
        return bad("unreadable value");
    }

    static bool hasDigit(std::string_view text)
    {
        for (const char c : text)
            if (c >= '0' && c <= '9')
                return true;
        return false;
    }

    // yyyymmdd (non-digits skipped), hh:nn: followed by five digits of milliseconds in the
    // minute, or hh:nn:ss with an optional .zzz; a date-time is the date, "T" and the time.
    static bool parseDateTime(std::string_view text, TextForm form, TDateTime& result)
    {
        // A time alone belongs to day 0 of TDateTime, so the result is just the fraction of the
        // day. The other forms replace this day number below.
        std::int64_t day = detail::kDayNumberOfDateTimeZero;
        std::string_view timeText;
        if (form == TextForm::Time) {
            timeText = text;
        } else {
            std::string_view dateText = text;
            const std::size_t t = text.find_first_of("Tt");
            // A date-time without "T" is accepted and means midnight. A "T" with nothing behind it
            // is refused, and so is any "T" in a plain date.
            if (t != std::string_view::npos) {
                if (form == TextForm::Date)
                    return false;
                dateText = text.substr(0, t);
                timeText = text.substr(t + 1);
                if (timeText.empty())
                    return false;
            }
            int digits[8];
            int count = 0;
            for (const char c : dateText) {
                if (c >= '0' && c <= '9') {
                    // A ninth digit is refused before it could be stored behind the end of the
                    // array.
                    if (count == 8)
                        return false;
                    digits[count++] = c - '0';
                }
            }
            // Exactly eight digits are needed, whatever stands between them: "19991231" and
            // "1999-12-31" are the same date, but "1999-1-5" has six digits and fails.
            if (count != 8)
                return false;
            const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
            const int month = digits[4] * 10 + digits[5];
            const int dayOfMonth = digits[6] * 10 + digits[7];
            if (!detail::dayNumberOf(year, month, dayOfMonth, day))
                return false;
        }
        std::int64_t ms = 0;
        if (!timeText.empty() && !parseTime(timeText, ms))
            return false;
        result = detail::joinDateTime(day, ms);
        return true;
    }

    static bool parseTime(std::string_view text, std::int64_t& ms)
    {
        // Reads exactly count digits at a fixed place. It checks the length itself and takes no
        // sign or blank, so a field such as "+5" fails.
        const auto number = [&](std::size_t from, std::size_t count, int& value) {
            if (from + count > text.size())
                return false;
            value = 0;
            for (std::size_t i = from; i < from + count; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    return false;
                value = value * 10 + (text[i] - '0');
            }
            return true;
        };
        int hour = 0, minute = 0;
        // The length test has to stand before the looks at positions 2 and 5, which a shorter text
        // does not have.
        if (!number(0, 2, hour) || text.size() < 6 || text[2] != ':' || !number(3, 2, minute) ||
            text[5] != ':' || hour > 23 || minute > 59)
            return false;
        int second = 0, millisecond = 0;
        const std::string_view rest = text.substr(6);
        // Both notations can have five characters here: "45000" is 45 seconds and 0 milliseconds
        // in one number, "45.12" is 45 seconds and a fraction. The point tells them apart.
        if (rest.size() == 5 && rest.find('.') == std::string_view::npos) {
            int inMinute = 0;
            if (!number(6, 5, inMinute) || inMinute > 59999)
                return false;
            second = inMinute / 1000;
            millisecond = inMinute % 1000;
        } else {
            if (!number(6, 2, second) || second > 59)
                return false;
            if (text.size() > 8) {
                // The fraction has one to three digits, so the whole text is 10 to 12 characters
                // long; a point without digits is refused.
                if (text[8] != '.' || text.size() == 9 || text.size() > 12)
                    return false;
                int fraction = 0;
                const std::size_t digits = text.size() - 9;
                if (!number(9, digits, fraction))
                    return false;
                // Fills the fraction up to milliseconds: ".5" is read as 5 and becomes 500, ".25"
                // becomes 250.
                for (std::size_t i = digits; i < 3; ++i)
                    fraction *= 10;
                millisecond = fraction;
            }
        }
        // The LL factor makes the sum 64 bits wide. The largest time, 23:59:59.999, gives
        // 86399999, one less than kMillisecondsPerDay, so the day never overflows.
        ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
        return true;
    }

    // A view of the caller's bytes, without a byte order mark. m_position and all offsets count
    // from its start.
    std::string_view m_text;
    std::size_t m_base = 0; // bytes skipped before m_text (a byte order mark)
    std::size_t m_position = 0;
    bool m_utf8 = false;
    std::vector<Column> m_columns;
    // Raw attribute name to index in m_columns and m_fields, filled once the metadata is closed.
    std::unordered_map<std::string, std::size_t> m_columnByName;
    PacketSink& m_sink;
    std::vector<PacketField> m_fields;
    // Built from m_sink and therefore declared after it: members are initialized in the order of
    // their declaration.
    detail::ChangeLog m_changeLog{m_sink};
    std::uint32_t m_rowCount = 0;
    std::vector<char> m_present; // the fields the row being read names
    std::string m_scratch;       // decoded text handed to the sink
};

} // namespace

// Uses a fresh reader for each packet. Rows go to the sink while the text is still being scanned,
// so when an error is thrown the sink may already hold the fields and part of the rows.
void readXmlPacket(std::string_view bytes, PacketSink& sink)
{
    XmlPacketReader(bytes, sink).read();
}

} // namespace vek
