/*
 * Checks that a data packet written as binary, XML or UTF-8 XML reads back equal, that its bytes
 * match fixed samples, that lenient or change-logged input is understood, and that bad input fails
 * with an EDatabaseError. Many cases are rows of a constant table, which a parameterised test
 * passes through readPacket and compares by values or message. The tables share samples: fromHex
 * makes bytes from hex text, workedExample holds the data of kWorkedBinary, and packetOf wraps
 * fields and rows in XML. These constants are initialised in order of definition, so a table has
 * to stay below those it uses.
 */
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/dataset/packet/PacketWriter.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "support/ExpectThrowKind.h"
#include "support/PacketSamples.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vek::DataPacket;
using vek::FieldValue;
using vek::PacketEncoding;
using vek::readPacket;
using vek::test::text;
using vek::test::whole;

// Digits are paired across whatever stands between them, since characters other than 0-9 and A-F
// are skipped; blanks and the seams between adjacent literals therefore do not matter. Lower-case
// digits are skipped as well, so tables have to use capitals. Example: E9 gives 14 * 16 + 9 = 233.
std::string fromHex(std::string_view hex)
{
    std::string bytes;
    // -1 means that no first digit is waiting; 0 could not mark this, being a digit's value
    // itself.
    int high = -1;
    for (const char c : hex) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    // A first digit still waiting here is dropped, so an odd number of digits adds no partial
    // byte.
    return bytes;
}

// The worked example of the format note: the look-up's six fields, two rows, LCID 1046.
DataPacket workedExample()
{
    // Asking for 0 rows takes over just the fields and the LCID. The rows assigned next must list
    // their values in the order of those fields.
    DataPacket packet = vek::test::lookupPacket(0);
    // The second row has a NULL city and the characters &, < and > in its name, so the samples
    // also cover how NULL is marked and how XML text is escaped.
    packet.rows = {
        {whole(1001), vek::encodeDate(2024, 3, 15), whole(42), text("Padaria S\xE3o Jo\xE3o Ltda"),
         text("Ribeir\xE3o Preto"), 1234.5},
        {whole(1002), vek::encodeDate(2024, 3, 16), whole(7), text("Jos\xE9 & Filhos <ME>"),
         FieldValue{}, 99.9},
    };
    return packet;
}

// The bytes of workedExample(), 261 in all. kBadPackets patches them at fixed offsets and expects
// byte numbers in the messages, so a byte added or removed here would move those as well.
const std::string kWorkedBinary = fromHex(
    "96 19 E0 BD 01 00 00 00 18 00 00 00 06 00 02 00 00 00 03 00 00 00 9F 00"
    "06 50 45 44 49 44 4F 04 00 01 00 00 00 00 00"
    "04 44 41 54 41 04 00 06 00 00 00 00 00"
    "0B 43 4F 44 5F 43 4C 49 45 4E 54 45 04 00 01 00 00 00 00 00"
    "0A 4E 4F 4D 45 5F 52 41 5A 41 4F 01 00 49 00 00 00 01 00 05 57 49 44 54 48 02 00 02 00 32 00"
    "06 43 49 44 41 44 45 01 00 49 00 00 00 01 00 05 57 49 44 54 48 02 00 02 00 1E 00"
    "05 54 4F 54 41 4C 08 00 04 00 00 00 00 00"
    "01 00 04 4C 43 49 44 04 00 01 00 16 04 00 00"
    "00 00 00 E9 03 00 00 90 46 0B 00 2A 00 00 00"
    "15 50 61 64 61 72 69 61 20 53 E3 6F 20 4A 6F E3 6F 20 4C 74 64 61"
    "0E 52 69 62 65 69 72 E3 6F 20 50 72 65 74 6F 00 00 00 00 00 4A 93 40"
    "00 00 01 EA 03 00 00 91 46 0B 00 07 00 00 00"
    "12 4A 6F 73 E9 20 26 20 46 69 6C 68 6F 73 20 3C 4D 45 3E 9A 99 99 99 99 F9 58 40");

// Stops inside the TOTAL value of the second row: the test appends its own spelling of the number
// and the closing tags, so one head serves both the written and the longer form. The second row
// has no CIDADE because a NULL is written by leaving the attribute out.
const std::string kWorkedXmlHead =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"PEDIDO\" fieldtype=\"i4\"/><FIELD attrname=\"DATA\" fieldtype=\"date\"/>"
    "<FIELD attrname=\"COD_CLIENTE\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"NOME_RAZAO\" fieldtype=\"string\" WIDTH=\"50\"/>"
    "<FIELD attrname=\"CIDADE\" fieldtype=\"string\" WIDTH=\"30\"/>"
    "<FIELD attrname=\"TOTAL\" fieldtype=\"r8\"/></FIELDS><PARAMS LCID=\"1046\"/></METADATA>"
    "<ROWDATA><ROW PEDIDO=\"1001\" DATA=\"20240315\" COD_CLIENTE=\"42\" "
    "NOME_RAZAO=\"Padaria S\xE3o Jo\xE3o Ltda\" CIDADE=\"Ribeir\xE3o Preto\" TOTAL=\"1234.5\"/>"
    "<ROW PEDIDO=\"1002\" DATA=\"20240316\" COD_CLIENTE=\"7\" "
    "NOME_RAZAO=\"Jos\xE9 &amp; Filhos &lt;ME&gt;\" TOTAL=\"";

// ---- Round trips: every field type and NULL, through each encoding, and between them.

struct Encoding
{
    const char* name;
    // Plain function pointers, to which lambdas without captures convert. The lambdas are needed
    // because default arguments are not part of a function's type, so a writer with further
    // parameters would not fit this pointer directly.
    std::string (*write)(const DataPacket&);
    // The same output under a limit in bytes, where 0 means no limit.
    std::string (*writeWithin)(const DataPacket&, std::size_t limit);
};

// The XML writer takes the UTF-8 choice before the limit, so the limited Xml form has to spell out
// false to reach the limit argument.
const Encoding kEncodings[] = {
    {"Binary", [](const DataPacket& p) { return vek::writeBinaryPacket(p); },
     [](const DataPacket& p, std::size_t limit) { return vek::writeBinaryPacket(p, limit); }},
    {"Xml", [](const DataPacket& p) { return vek::writeXmlPacket(p); },
     [](const DataPacket& p, std::size_t limit) { return vek::writeXmlPacket(p, false, limit); }},
    {"XmlUtf8", [](const DataPacket& p) { return vek::writeXmlPacket(p, true); },
     [](const DataPacket& p, std::size_t limit) { return vek::writeXmlPacket(p, true, limit); }},
};

class PacketRoundTrip : public ::testing::TestWithParam<Encoding>
{
};

TEST_P(PacketRoundTrip, EveryTypeAndNullReadBackEqual)
{
    const DataPacket packet = vek::test::everyTypePacket();
    const std::string bytes = GetParam().write(packet);
    const DataPacket back = readPacket(bytes);
    ASSERT_EQ(back.fields, packet.fields);
    // Asserted rather than expected, because the loop below indexes the rows read back by the
    // counts of the original and would run past the end of a shorter result.
    ASSERT_EQ(back.rows.size(), packet.rows.size());
    // Compared value by value, so that a failure names the row and the field.
    for (std::size_t r = 0; r < packet.rows.size(); ++r)
        for (std::size_t f = 0; f < packet.fields.size(); ++f)
            EXPECT_EQ(back.rows[r][f], packet.rows[r][f])
                << "row " << r + 1 << ", field " << packet.fields[f].name;
    EXPECT_EQ(back.lcid, 1046);
    // Written again, the bytes are the same.
    EXPECT_EQ(GetParam().write(back), bytes);
}

TEST_P(PacketRoundTrip, ConvertedToTheOtherEncodingReadsBackEqual)
{
    const DataPacket packet = vek::test::everyTypePacket();
    // This first read yields a packet that has passed through the encoding under test. Both
    // results below are compared with the original packet and not with this one, so a loss in the
    // first step is caught too.
    const DataPacket once = readPacket(GetParam().write(packet));
    EXPECT_EQ(readPacket(vek::writeBinaryPacket(once)), packet);
    EXPECT_EQ(readPacket(vek::writeXmlPacket(once)), packet);
}

TEST_P(PacketRoundTrip, NoFieldsAndNoRows)
{
    // A default packet has neither fields nor rows, the second one has fields only. Both are valid
    // and must read back, unlike an empty string, which kBadPackets expects to fail.
    DataPacket empty;
    EXPECT_EQ(readPacket(GetParam().write(empty)), empty);
    DataPacket noRows = vek::test::lookupPacket(0);
    EXPECT_EQ(readPacket(GetParam().write(noRows)), noRows);
}

TEST_P(PacketRoundTrip, ALimitOfItsSizeWritesItAndAByteLessRefusesIt)
{
    const DataPacket packet = vek::test::lookupPacket(300);
    const std::string bytes = GetParam().write(packet);
    // The limit is inclusive: output of n bytes passes with limit n and is refused at n - 1, n / 2
    // and 1. The smallest limit tried below is 1 because 0 switches the check off.
    EXPECT_EQ(GetParam().writeWithin(packet, bytes.size()), bytes);
    EXPECT_EQ(GetParam().writeWithin(packet, 0), bytes);
    for (const std::size_t limit : {bytes.size() - 1, bytes.size() / 2, std::size_t{1}})
        EXPECT_THROW_KIND(GetParam().writeWithin(packet, limit), vek::EDatabaseError,
                          "The answer is larger than the limit of " + std::to_string(limit) +
                              " bytes allows");
}

INSTANTIATE_TEST_SUITE_P(Encodings, PacketRoundTrip, ::testing::ValuesIn(kEncodings),
                         vek::test::byName);

// ---- Times near midnight: the packet keeps milliseconds, and rounding to them keeps the day.

struct NearMidnightCase
{
    const char* name;
    vek::TFieldType type;
    double day;     // the date's serial
    double seconds; // seconds since its midnight
    const char* shown;
};

// Most seconds here would reach midnight if rounded to whole milliseconds: 86399.9995 s is
// 86399999.5 ms, which rounds to 86400000, the first millisecond of the next day. The expected
// time stays at 23:59:59.999 of the same day instead. Date fields drop the time altogether. On
// 9999-12-31 rolling over would even need a five-digit year. The last row is an ordinary time:
// 52215.25 s is 14:30:15.250.
const NearMidnightCase kNearMidnight[] = {
    {"TimeHalfAMillisecondBeforeMidnight", vek::ftTime, 0, 86399.9995, "1899-12-30 23:59:59.999"},
    {"DateTimeHalfAMillisecondBeforeMidnight", vek::ftDateTime, 45292, 86399.9995,
     "2024-01-01 23:59:59.999"},
    {"SqlTimeStampHalfAMillisecondBeforeMidnight", vek::ftTimeStamp, 45292, 86399.9995,
     "2024-01-01 23:59:59.999"},
    {"DateOfAnEveningStaysItsDay", vek::ftDate, 45292, 86399.9999, "2024-01-01 00:00:00.000"},
    {"LargestDateTime", vek::ftDateTime, 2958465, 86399.9999, "9999-12-31 23:59:59.999"},
    {"LargestSqlTimeStamp", vek::ftTimeStamp, 2958465, 86399.9999, "9999-12-31 23:59:59.999"},
    {"LargestDate", vek::ftDate, 2958465, 86399.9999, "9999-12-31 00:00:00.000"},
    {"DateTimeBeforeDayZero", vek::ftDateTime, -1, 86399.9996, "1899-12-29 23:59:59.999"},
    {"TimeWithMilliseconds", vek::ftTime, 0, 52215.25, "1899-12-30 14:30:15.250"},
};

// Text is compared instead of doubles, so no tolerance is needed and a wrong day or millisecond
// can be read off the failure. With a four-digit year it takes 23 characters, which fits the
// buffer with its closing NUL.
std::string shownDateTime(double value)
{
    const vek::DateParts date = vek::decodeDate(value);
    const vek::TimeParts time = vek::decodeTime(value);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year, date.month,
                  date.day, time.hour, time.minute, time.second, time.millisecond);
    return shown;
}

class NearMidnightPackets : public ::testing::TestWithParam<std::tuple<Encoding, NearMidnightCase>>
{
};

TEST_P(NearMidnightPackets, ReadBackOnTheirOwnDay)
{
    const auto& [encoding, row] = GetParam();
    const double fraction = row.seconds / 86400.0;
    DataPacket packet;
    packet.fields = {vek::PacketField{"V", row.type}};
    // Before day zero the time counts away from zero: the whole part is the day and the size of
    // the fraction is the time. Day -1 at 86399.9996 s is about -1.999999995, still 1899-12-29;
    // adding the fraction would give almost 0, which is another day.
    packet.rows = {{row.day < 0 ? row.day - fraction : row.day + fraction}};
    const DataPacket back = readPacket(encoding.write(packet));
    ASSERT_EQ(back.rows.size(), 1u);
    // std::get would throw if the value came back as NULL or as another type, so this stops the
    // test first with a readable failure.
    ASSERT_TRUE(std::holds_alternative<double>(back.rows[0][0]));
    EXPECT_EQ(shownDateTime(std::get<double>(back.rows[0][0])), row.shown);
}

// Combine pairs each of the 3 encodings with each of the 9 rows, giving 27 tests.
INSTANTIATE_TEST_SUITE_P(Table, NearMidnightPackets,
                         ::testing::Combine(::testing::ValuesIn(kEncodings),
                                            ::testing::ValuesIn(kNearMidnight)),
                         [](const auto& info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so the two names are joined, as in Binary_LargestDate.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---- The shapes the engine writes.

TEST(DataPacket, BinaryIsByteForByteTheEngineSavedShape)
{
    // Writing and reading are each held against fixed bytes. Round trips alone would still pass if
    // the writer and the reader changed in the same way.
    EXPECT_EQ(vek::writeBinaryPacket(workedExample()), kWorkedBinary);
    EXPECT_EQ(readPacket(kWorkedBinary), workedExample());
}

TEST(DataPacket, XmlIsTheEngineShapeOnOneLine)
{
    // The writer gives TOTAL as 99.9, and the reader must also accept the longer spelling below.
    // Doubles near 99.9 lie about 1.4e-14 apart and both spellings are nearest to the same one, so
    // an exact comparison holds.
    EXPECT_EQ(vek::writeXmlPacket(workedExample()),
              kWorkedXmlHead + "99.9\"/></ROWDATA></DATAPACKET>");
    // The engine writes 16 significant digits: the same double.
    EXPECT_EQ(readPacket(kWorkedXmlHead + "99.90000000000001\"/></ROWDATA></DATAPACKET>"),
              workedExample());
}

TEST(DataPacket, ProviderAnswerWithIntegerWidthsAndNulls)
{
    // Widths typed INT size 4, no packet property, one row with NULLs in bytes 0 and 1.
    const std::string bytes = fromHex(
        "96 19 E0 BD 01 00 00 00 18 00 00 00 06 00 01 00 00 00 03 00 00 00 96 00"
        "06 50 45 44 49 44 4F 04 00 01 00 00 00 00 00"
        "04 44 41 54 41 04 00 06 00 00 00 00 00"
        "0B 43 4F 44 5F 43 4C 49 45 4E 54 45 04 00 01 00 00 00 00 00"
        "0A 4E 4F 4D 45 5F 52 41 5A 41 4F 01 00 49 00 00 00 01 00 05 57 49 44 54 48 04 00 01 00 32 "
        "00 00 00"
        "06 43 49 44 41 44 45 01 00 49 00 00 00 01 00 05 57 49 44 54 48 04 00 01 00 1E 00 00 00"
        "05 54 4F 54 41 4C 08 00 04 00 00 00 00 00"
        "00 00"
        "00 14 05 EB 03 00 00 0A C1 47 55 41 20 26 20 43 49 41");
    // fromHex skips what it cannot use without complaint, so the length is checked first: a slip
    // in the table shows as a wrong count and not as a puzzling read failure.
    ASSERT_EQ(bytes.size(), 168u);
    const DataPacket packet = readPacket(bytes);
    DataPacket expected = vek::test::lookupPacket(0);
    // The sample packet brings an LCID with it, but these bytes carry no packet property, so the
    // expected value goes back to 0.
    expected.lcid = 0;
    expected.rows = {{whole(1003), FieldValue{}, FieldValue{}, text("\xC1GUA & CIA"), FieldValue{},
                      FieldValue{}}};
    EXPECT_EQ(packet, expected);
}

// ---- Encoding decisions and lenient XML.

struct XmlCase
{
    const char* name;
    std::string xml;
    // Values in field order, where a default FieldValue is NULL. A missing attribute reads as NULL
    // for every type used here; an empty attribute is empty text for a string field but NULL for a
    // number or a date.
    std::vector<vek::PacketRow> rows;
};

std::string packetOf(const std::string& fields, const std::string& rows,
                     const std::string& declaration = "<?xml version=\"1.0\" standalone=\"yes\"?>")
{
    // With the default declaration the text before the first field is 38 + 2 + 26 + 10 + 8 = 84
    // bytes long. The byte numbers expected in kBadPackets rest on this, so even one more blank
    // here would shift them.
    return declaration + "  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
           "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// This field is 51 bytes long and 38 bytes of tags follow it, so its first row starts at byte 84 +
// 51 + 38 = 173, the place where kBadPackets expects the CDATA failure.
const std::string kTextField = "<FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"20\"/>";
const std::string kUtf8Declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Text is held as code-page bytes, so UTF-8 is converted: C3 A3 becomes E3, and the euro sign E2
// 82 AC becomes 80. That needs a declaration or a byte order mark; other input, and declared input
// that is not valid UTF-8, keeps its bytes. Raw tabs and line ends in a value stay too, although
// XML parsers commonly turn them into blanks. A decimal is a whole number scaled by DECIMALS: with
// 2, -3.1 is -310 and 0.125 is rounded to 13.
const XmlCase kXmlCases[] = {
    {"CodePageBytesAsThey",
     packetOf(kTextField, "<ROW T=\"S\xE3o \x80\"/>"),
     {{text("S\xE3o \x80")}}},
    {"Utf8Declared",
     packetOf(kTextField, "<ROW T=\"S\xC3\xA3o \xE2\x82\xAC\"/>", kUtf8Declaration),
     {{text("S\xE3o \x80")}}},
    {"Utf8DeclaredButNotUtf8",
     packetOf(kTextField, "<ROW T=\"S\xE3o\"/>", kUtf8Declaration),
     {{text("S\xE3o")}}},
    {"ByteOrderMark",
     "\xEF\xBB\xBF" + packetOf(kTextField, "<ROW T=\"\xC3\xA9\"/>"),
     {{text("\xE9")}}},
    {"CharacterReferences",
     packetOf(kTextField, "<ROW T=\"&#233;&#x20AC;&#013;&#010;&#009;&#092;&apos;\"/>"),
     {{text("\xE9\x80\r\n\t\\'")}}},
    {"RawBytesInValueKept",
     packetOf(kTextField, "<ROW T=\"a\tb\r\nc > d\"/>"),
     {{text("a\tb\r\nc > d")}}},
    {"SingleQuotesAndBlanks", packetOf(kTextField, "<ROW  T = 'x\"y' />"), {{text("x\"y")}}},
    {"EmptyTextIsNotNull",
     packetOf(kTextField, "<ROW T=\"\"/><ROW/>"),
     {{text("")}, {FieldValue{}}}},
    {"CommentsAndStrayParams",
     "<!-- a --><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + kTextField +
         "</FIELDS><PARAMS/></PARAMS></METADATA><!-- b --><ROWDATA><ROW "
         "T=\"1\"/></ROWDATA></DATAPACKET>\r\n",
     {{text("1")}}},
    {"EmptyRowData",
     "<DATAPACKET><METADATA><FIELDS>" + kTextField +
         "</FIELDS><PARAMS/></METADATA><ROWDATA/></DATAPACKET>",
     {}},
    {"LenientDatesAndTimes",
     packetOf("<FIELD attrname=\"D\" fieldtype=\"date\"/><FIELD attrname=\"H\" fieldtype=\"time\"/>"
              "<FIELD attrname=\"M\" fieldtype=\"datetime\"/>",
              "<ROW D=\"2024-03-15\" H=\"14:30:15.250\" M=\"20240315T14:30:15250\"/>"
              "<ROW D=\"\" H=\"10:00:00000\" M=\"19881228\"/>"),
     {{vek::encodeDate(2024, 3, 15), vek::encodeTime(14, 30, 15, 250),
       vek::encodeDate(2024, 3, 15) + vek::encodeTime(14, 30, 15, 250)},
      {FieldValue{}, vek::encodeTime(10, 0, 0, 0), vek::encodeDate(1988, 12, 28)}}},
    {"NumbersWithoutDigitsAreNull",
     packetOf(
         "<FIELD attrname=\"I\" fieldtype=\"I4\"/><FIELD attrname=\"R\" fieldtype=\"r8\"/>"
         "<FIELD attrname=\"B\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"15\"/>",
         "<ROW I=\"\" R=\"\" B=\"\"/><ROW I=\"+7\" R=\"1.5e+20\" B=\"-3.1\"/><ROW B=\"0.125\"/>"),
     {{FieldValue{}, FieldValue{}, FieldValue{}},
      {whole(7), 1.5e20, whole(-310)},
      {FieldValue{}, FieldValue{}, whole(13)}}},
    {"AttributesInAnyOrder",
     packetOf("<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldtype=\"i4\"/>",
              "<ROW B=\"2\" A=\"1\" X=\"ignored\"/>"),
     {{whole(1), whole(2)}}},
    {"ChangeLogCurrentRowsOnly",
     "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
     "<FIELD attrname=\"B\" fieldtype=\"string\" WIDTH=\"5\"/></FIELDS>"
     "<PARAMS CHANGE_LOG=\"2 1 8 3 0 4 4 0 4 5 4 8\"/></METADATA><ROWDATA>"
     "<ROW RowState=\"1\" A=\"1\" B=\"old\"/><ROW RowState=\"8\" A=\"10\"/>"
     "<ROW RowState=\"4\" A=\"3\" B=\"new\"/><ROW RowState=\"5\" A=\"4\" B=\"x\"/>"
     "<ROW RowState=\"8\" B=\"y\"/><ROW RowState=\"2\" A=\"9\"/><ROW "
     "A=\"5\"/></ROWDATA></DATAPACKET>",
     {{whole(10), text("old")},
      {whole(3), text("new")},
      {whole(4), text("y")},
      {whole(5), FieldValue{}}}},
};

class XmlPackets : public ::testing::TestWithParam<XmlCase>
{
};

TEST_P(XmlPackets, ReadAsExpected)
{
    // Detection has to cope with a byte order mark, a leading comment or no declaration at all,
    // since the table holds such cases.
    EXPECT_EQ(vek::detectPacketEncoding(GetParam().xml), PacketEncoding::Xml);
    // Rows are compared after the change log is applied. A RowState 8 row replaces just the
    // attributes it carries and takes the others from the state 1 or 5 row before it: 1, old
    // followed by A=10 reads as 10, old. The state 2 row disappears.
    EXPECT_EQ(readPacket(GetParam().xml).rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Table, XmlPackets, ::testing::ValuesIn(kXmlCases), vek::test::byName);

// ---- Rows a change log drops: the rows kept before the first dropped one keep their values,
// read into the packet model and into a data set alike.

struct DroppedRowsCase
{
    const char* name;
    std::string bytes;
    std::vector<vek::PacketRow> rows;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside the
// struct. Without it, a failure would show the case as raw bytes.
void PrintTo(const DroppedRowsCase& row, std::ostream* out)
{
    *out << row.name;
}

const std::string kTwoFields = "<FIELD attrname=\"A\" fieldtype=\"i4\"/>"
                               "<FIELD attrname=\"B\" fieldtype=\"string\" WIDTH=\"9\"/>";

// Three rows (1 "um", 2 "dois", 3 "tres") as a binary packet, the status byte of each row set
// as given: a status byte is the first of a row's 1 + 1 + 4 + 1 + text bytes.
std::string binaryWithStatuses(std::uint8_t first, std::uint8_t second, std::uint8_t third)
{
    DataPacket packet;
    packet.fields = {{"A", vek::ftInteger}, {"B", vek::ftString, 9}};
    packet.rows = {{whole(1), text("um")}, {whole(2), text("dois")}, {whole(3), text("tres")}};
    std::string bytes = vek::writeBinaryPacket(packet);
    // Counted back from the end, because the rows come last and the size of the header and
    // descriptors then does not matter. The rows take 7 + 4 bytes for "tres", 7 + 4 for "dois" and
    // 7 + 2 for "um"; another text or a NULL value would put the status into the wrong byte.
    const std::size_t thirdAt = bytes.size() - (7 + 4);
    const std::size_t secondAt = thirdAt - (7 + 4);
    const std::size_t firstAt = secondAt - (7 + 2);
    // A PacketRow holds values only, so a status can be set only in the written bytes.
    bytes[firstAt] = static_cast<char>(first);
    bytes[secondAt] = static_cast<char>(second);
    bytes[thirdAt] = static_cast<char>(third);
    return bytes;
}

// Statuses 2, 0x20 and a 1 with no state 8 row after it drop the row, while 0, 4 and a missing
// RowState keep it. Rows after a dropped one move up with their own values: statuses 0, 2, 0 leave
// 1 "um" and 3 "tres".
const DroppedRowsCase kDroppedRowsCases[] = {
    {"XmlKeptRowThenDeletedOne",
     packetOf(kTwoFields, "<ROW RowState=\"4\" A=\"1\" B=\"um\"/><ROW RowState=\"2\" A=\"2\" "
                          "B=\"dois\"/>"),
     {{whole(1), text("um")}}},
    {"XmlTwoKeptRowsThenDeletedThenKept",
     packetOf(kTwoFields, "<ROW A=\"1\" B=\"um\"/><ROW RowState=\"4\" A=\"2\" B=\"dois\"/>"
                          "<ROW RowState=\"2\" A=\"3\"/><ROW A=\"4\" B=\"quatro\"/>"),
     {{whole(1), text("um")}, {whole(2), text("dois")}, {whole(4), text("quatro")}}},
    {"XmlEveryRowDropped",
     packetOf(kTwoFields, "<ROW RowState=\"2\" A=\"1\"/><ROW RowState=\"1\" A=\"2\"/>"),
     {}},
    {"BinaryMiddleRowDeleted",
     binaryWithStatuses(0, 2, 0),
     {{whole(1), text("um")}, {whole(3), text("tres")}}},
    {"BinaryMiddleRowAnOriginal",
     binaryWithStatuses(0, 1, 0),
     {{whole(1), text("um")}, {whole(3), text("tres")}}},
    {"BinaryLastRowAHole",
     binaryWithStatuses(0, 0, 0x20),
     {{whole(1), text("um")}, {whole(2), text("dois")}}},
    {"BinaryFirstRowDeleted",
     binaryWithStatuses(2, 0, 4),
     {{whole(2), text("dois")}, {whole(3), text("tres")}}},
};

class DroppedRows : public ::testing::TestWithParam<DroppedRowsCase>
{
};

TEST_P(DroppedRows, KeptRowsKeepTheirValues)
{
    EXPECT_EQ(readPacket(GetParam().bytes).rows, GetParam().rows);
    vek::TClientDataSet data;
    // The binary cases go through this call too, so it has to recognise both encodings.
    data.setXmlData(GetParam().bytes);
    EXPECT_EQ(data.data().rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Table, DroppedRows, ::testing::ValuesIn(kDroppedRowsCases),
                         vek::test::byName);

TEST(DataPacket, XmlFieldNamesAndTypes)
{
    const DataPacket packet = readPacket(packetOf(
        "<FIELD fieldname=\"Length (cm)\" attrname=\"Length__cm_\" fieldtype=\"r8\" "
        "SUBTYPE=\"Money\" required=\"true\"/>"
        "<FIELD attrname=\"N\" fieldtype=\"fixedFMT\" DECIMALS=\"4\" WIDTH=\"18\" "
        "readonly=\"true\"/>"
        "<FIELD attrname=\"M\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" width=\"50\"/>"
        "<FIELD attrname=\"V\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\" WIDTH=\"8\"/>"
        "<FIELD attrname=\"U\" fieldtype=\"string.uni\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"G\" fieldtype=\"ui4\"><PARAM Name=\"ORIGIN\" Value=\"T.G\" "
        "Roundtrip=\"True\"/></FIELD>",
        "<ROW Length__cm_=\"1\" M=\"a&amp;b\" V=\"AAE=\" U=\"Jos&#233;\" G=\"4294967295\"/>"));
    // A fieldname, when present, names the field, while the row still uses attrname: Length (cm)
    // gets its value from Length__cm_. For string.uni the size is half the WIDTH, 20 giving 10,
    // and the memo's width is not kept. The ui4 field becomes a large integer because 4294967295
    // does not fit a signed 32-bit value.
    const std::vector<vek::PacketField> fields = {
        {"Length (cm)", vek::ftCurrency, 0, 0, vek::PacketFieldRequired},
        {"N", vek::ftFMTBcd, 18, 4, vek::PacketFieldReadOnly},
        {"M", vek::ftMemo},
        {"V", vek::ftVarBytes, 8},
        {"U", vek::ftWideString, 10},
        {"G", vek::ftLargeint},
    };
    EXPECT_EQ(packet.fields, fields);
    // AAE= is base64 for the bytes 0 and 1. Their string needs an explicit length, since the
    // leading NUL would otherwise end it. N has no attribute in the row and so reads as NULL.
    EXPECT_EQ(packet.rows, (std::vector<vek::PacketRow>{{1.0, FieldValue{}, text("a&b"),
                                                         text(std::string("\0\x01", 2)),
                                                         text("Jos\xE9"), whole(4294967295LL)}}));
}

// Found by fuzzing: a decimal field declared wider than the 32 digits a value can hold was
// written past the value's 18 bytes.
TEST(DataPacket, DecimalWiderThan32DigitsIsReadAs32)
{
    const DataPacket packet = readPacket(
        packetOf("<FIELD attrname=\"N\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"40\"/>",
                 "<ROW N=\"-1.5\"/>"));
    ASSERT_EQ(packet.fields.size(), 1u);
    EXPECT_EQ(packet.fields[0].size, 32);
    EXPECT_EQ(readPacket(vek::writeBinaryPacket(packet)), packet);
    // The reader has already brought the size down to 32. Setting it back to 40 by hand puts both
    // writers to the test themselves: what they write must read back as the packet of size 32.
    DataPacket declared = packet;
    declared.fields[0].size = 40;
    EXPECT_EQ(readPacket(vek::writeBinaryPacket(declared)), packet);
    EXPECT_EQ(readPacket(vek::writeXmlPacket(declared)), packet);
}

// Found by fuzzing: the attribute name made for a field whose name is no XML name was the name
// of another field, so that their values changed places.
TEST(DataPacket, XmlAttributeNamesStayDistinct)
{
    DataPacket packet;
    // A blank is not allowed in an XML name, so "a b" needs a made one. The similar real name
    // "a_b" comes later in the list, so names of later fields have to be avoided as well.
    packet.fields = {{"xF3", vek::ftInteger},
                     {"a b", vek::ftInteger},
                     {"S\xE3o", vek::ftInteger},
                     {"a_b", vek::ftInteger},
                     {"xF3_1", vek::ftInteger}};
    // Five different values, so that two fields changing places cannot go unnoticed.
    packet.rows = {{whole(1), whole(2), whole(3), whole(4), whole(5)}};
    for (const bool utf8 : {false, true})
        EXPECT_EQ(readPacket(vek::writeXmlPacket(packet, utf8)), packet);
}

// ---- Packets that cannot be read: a clear failure naming what and where.

struct BadPacket
{
    const char* name;
    std::string bytes;
    const char* message;
};

std::string patched(std::string bytes, std::size_t at, std::string_view with)
{
    // Replaces as many bytes as it is given, so the packet keeps its length and later offsets stay
    // valid, provided the patch ends within the packet. Patches holding a NUL are passed as a
    // std::string with a length, because a bare literal would be cut at the NUL.
    bytes.replace(at, with.size(), with);
    return bytes;
}

// Byte numbers count from 0. TextRunsPastTheEnd sets the length byte at 0xAE = 174 to 255, and its
// text starts at 175. HugeRowCount leaves the two real rows readable, so the failure comes at 261,
// where a third row's status would stand. The first type word is at 24 + 1 + 6 = 31, after the
// header, a length byte and the name PEDIDO. A bad XML value is reported at its attribute, five
// bytes into the row: 173 + 5 = 178.
const BadPacket kBadPackets[] = {
    {"Empty", "", "Invalid data packet: the packet holds no DATAPACKET element at byte 0"},
    {"NotAPacket", "hello", "Invalid data packet: unexpected text outside of a tag at byte 0"},
    {"HtmlPage", "<html><TITLE>VEK.Net</TITLE></html>",
     "Invalid data packet: the packet starts with element <html> instead of DATAPACKET at byte 0"},
    {"NewerVersion", patched(kWorkedBinary, 4, std::string("\x04\x00", 2)),
     "Invalid data packet: unsupported version 4.0 at byte 4"},
    {"NoDescriptors", patched(kWorkedBinary, 18, std::string("\x02", 1)),
     "Invalid data packet: the packet carries no field descriptors (flags 2) at byte 18"},
    {"HugeRowCount", patched(kWorkedBinary, 14, "\xFF\xFF\xFF\xFF"),
     "Invalid data packet: row status of 1 bytes runs past the end of the packet (261 bytes) at "
     "byte 261"},
    {"TextRunsPastTheEnd", patched(kWorkedBinary, 0xAE, "\xFF"),
     "Invalid data packet: text value of 255 bytes runs past the end of the packet (261 bytes) at "
     "byte 175"},
    {"BytesAfterTheRows", kWorkedBinary + "x",
     "Invalid data packet: 1 bytes follow the last row at byte 261"},
    {"NestedKind", patched(kWorkedBinary, 0x1F, std::string("\x01\x00\x0C\x01", 4)),
     "Invalid data packet: field 'PEDIDO' is of the ADT kind, which a flat result set cannot hold "
     "at byte 31"},
    {"UnknownTypeWord", patched(kWorkedBinary, 0x1F, std::string("\x03\x00\x01\x00", 4)),
     "Invalid data packet: field 'PEDIDO' has the unknown type word 0x00010003 at byte 31"},
    {"WrongDataOffset", patched(kWorkedBinary, 22, std::string("\x9E", 1)),
     "Invalid data packet: the header's data offset 158 differs from the end of the descriptors at "
     "byte 159"},
    {"XmlBadInteger", packetOf("<FIELD attrname=\"I\" fieldtype=\"i4\"/>", "<ROW I=\"12a\"/>"),
     "Invalid data packet: row 1, field I: '12a' is no whole number in element ROW at byte 163"},
    {"XmlBadDate", packetOf("<FIELD attrname=\"D\" fieldtype=\"date\"/>", "<ROW D=\"20241340\"/>"),
     "Invalid data packet: row 1, field D: '20241340' is no valid date in element ROW at byte 165"},
    {"XmlUnknownType", packetOf("<FIELD attrname=\"S\" fieldtype=\"struct\"/>", ""),
     "Invalid data packet: field S has the unsupported fieldtype struct at byte 104"},
    {"XmlFieldWithoutName", packetOf("<FIELD fieldtype=\"i4\"/>", ""),
     "Invalid data packet: a FIELD has no attrname at byte 84"},
    {"XmlUnclosedRows", "<DATAPACKET><METADATA><FIELDS/><PARAMS/></METADATA><ROWDATA><ROW/>",
     "Invalid data packet: the ROWDATA element is not closed at byte 51"},
    {"XmlUnknownEntity", packetOf(kTextField, "<ROW T=\"&eacute;\"/>"),
     "Invalid data packet: an unknown entity &eacute; in attribute T at byte 178"},
    {"XmlBadBase64",
     packetOf("<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>",
              "<ROW B=\"@@\"/>"),
     "Invalid data packet: row 1, field B: invalid base64 text in element ROW at byte 185"},
    {"XmlCdata", packetOf(kTextField, "<![CDATA[x]]>"),
     "Invalid data packet: CDATA sections are not supported at byte 173"},
    {"XmlTrailingText", packetOf(kTextField, "") + "junk",
     "Invalid data packet: text follows the end of the DATAPACKET element at byte 196"},
};

class BadPackets : public ::testing::TestWithParam<BadPacket>
{
};

TEST_P(BadPackets, FailClearly)
{
    EXPECT_THROW_KIND(readPacket(GetParam().bytes), vek::EDatabaseError, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, BadPackets, ::testing::ValuesIn(kBadPackets), vek::test::byName);

// Every cut of a valid packet, and random changes of its bytes, either read or fail as a
// data-set failure: never another exception, a crash or a read out of bounds.
TEST(DataPacket, EveryTruncationAndRandomDamageFailsCleanly)
{
    const DataPacket packet = vek::test::everyTypePacket();
    // Inside this loop the name whole is the packet's bytes and hides the helper function of the
    // same name.
    for (const std::string& whole : {vek::writeBinaryPacket(packet), vek::writeXmlPacket(packet)}) {
        // Stops before the full size, because the complete packet does read. Each shorter length,
        // 0 included, has to fail: a cut packet must not pass for a smaller valid one.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            const std::string cut = whole.substr(0, length);
            EXPECT_THROW(readPacket(cut), vek::EDatabaseError) << "length " << length;
        }
        // A fixed seed, set anew for each encoding, makes the same damage on each run, so a
        // failure can be repeated.
        std::mt19937 random(13);
        for (int round = 0; round < 3000; ++round) {
            // A fresh copy for each round keeps the changes from piling up: at most four bytes
            // differ from the valid packet.
            std::string damaged = whole;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i)
                damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
            // Damage can leave a readable packet, for instance when one letter of a text changes,
            // so a normal return passes as well. An exception of another type leaves this block
            // and fails the test.
            try {
                readPacket(damaged);
            } catch (const vek::EDatabaseError&) {
            }
        }
    }
}

} // namespace
