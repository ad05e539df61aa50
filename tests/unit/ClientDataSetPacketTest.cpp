/*
 * Checks how TClientDataSet loads, keeps and gives back data packets. Most tests build a
 * DataPacket, pass it in through setData or as XML or binary bytes through setXmlData or
 * loadFromStream, then read it back through fields or data(). A load also opens the data set, and
 * what stays behind after a failure decides what the next open() reports, so the failing cases
 * check active(), hasData() or a second open. Two tables drive the load limit and the binding of
 * persistent fields.
 */
#include "platform/core/dataset/ClientDataSet.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/BCDField.h"
#include "platform/core/dataset/BlobField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "support/ExpectThrowKind.h"
#include "support/PacketSamples.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vek::DataPacket;
using vek::FieldValue;
using vek::TClientDataSet;
using vek::readPacket;
using vek::test::text;
using vek::test::whole;

// Expected wherever open() finds nothing to open: before the first load, after the packet was
// dropped, and after a load that failed without keeping its data.
const char* const kMissing = "Qry_Pedidos: Provedor de dados ou base de dados perdidos";

// Needs an open data set, and moves its cursor: afterwards the last record is current and eof is
// set.
std::vector<int> orders(TClientDataSet& data)
{
    std::vector<int> result;
    for (data.first(); !data.eof(); data.next())
        result.push_back(data.fieldByName("PEDIDO").asInteger());
    return result;
}

DataPacket rowsFrom(int first, int count)
{
    // Only the first column is overwritten, with consecutive numbers: rowsFrom(7, 2) gives 7 and
    // 8. The other columns keep the values of the sample packet.
    DataPacket packet = vek::test::lookupPacket(count);
    for (int i = 0; i < count; ++i)
        packet.rows[static_cast<std::size_t>(i)][0] = whole(first + i);
    return packet;
}

// ---- The packet it keeps: close, open again, replace, drop.

TEST(ClientDataSetPacket, OpeningWithoutDataFailsAndStaysClosed)
{
    TClientDataSet data("Qry_Pedidos");
    EXPECT_THROW_KIND(data.open(), vek::EDatabaseError, kMissing);
    EXPECT_FALSE(data.active());
    data.addIntegerField("PEDIDO");
    // Persistent fields alone are no data either.
    EXPECT_THROW_KIND(data.open(), vek::EDatabaseError, kMissing);
    // The added field must survive this failure without opening anything; a field definition
    // describes data but does not supply it.
    EXPECT_FALSE(data.active());
}

TEST(ClientDataSetPacket, ClosingKeepsThePacketAndOpeningReopensOnIt)
{
    TClientDataSet data("Qry_Pedidos");
    // Loading opens the data set by itself; open() is needed only after a close.
    data.setXmlData(vek::writeXmlPacket(rowsFrom(7, 2)));
    EXPECT_TRUE(data.active());
    EXPECT_EQ(orders(data), (std::vector<int>{7, 8}));
    data.close();
    EXPECT_TRUE(data.hasData());
    data.open();
    EXPECT_EQ(orders(data), (std::vector<int>{7, 8}));
    // Edits made before a close are part of what it keeps.
    data.last();
    // Removes order 8, so only 7 may come back. If close kept the bytes as first loaded instead of
    // the current records, 8 would reappear.
    data.deleteRecord();
    data.close();
    data.open();
    EXPECT_EQ(orders(data), (std::vector<int>{7}));
}

TEST(ClientDataSetPacket, LoadingANewPacketReplacesTheKeptOne)
{
    TClientDataSet data("Qry_Pedidos");
    // The same call takes binary and XML packets; the encoding is recognised from the bytes.
    data.setXmlData(vek::writeBinaryPacket(rowsFrom(1, 3)));
    data.close();
    data.setXmlData(vek::writeXmlPacket(rowsFrom(20, 1)));
    data.close();
    data.open();
    EXPECT_EQ(orders(data), (std::vector<int>{20}));
}

TEST(ClientDataSetPacket, EmptyTextDropsThePacketWithoutError)
{
    TClientDataSet data("Qry_Pedidos");
    data.setXmlData(vek::writeXmlPacket(rowsFrom(1, 1)));
    data.setXmlData("");
    EXPECT_FALSE(data.active());
    EXPECT_FALSE(data.hasData());
    EXPECT_THROW_KIND(data.open(), vek::EDatabaseError, kMissing);
}

TEST(ClientDataSetPacket, UnreadablePacketStaysKeptAndEveryOpenFailsTheSame)
{
    TClientDataSet data("Qry_Pedidos");
    data.setXmlData(vek::writeXmlPacket(rowsFrom(1, 1)));
    const std::string page = "<html><title>vek.net</title></html>";
    const char* const message = "Qry_Pedidos: Invalid data packet: the packet starts with element "
                                "<html> instead of DATAPACKET at byte 0";
    // The bad bytes take the place of the good packet loaded before, which is not restored. They
    // stay kept, so hasData() is true while active() is false, and open() and data() read them
    // again and fail with the same message.
    EXPECT_THROW_KIND(data.setXmlData(page), vek::EDatabaseError, message);
    EXPECT_FALSE(data.active());
    EXPECT_TRUE(data.hasData());
    EXPECT_THROW_KIND(data.open(), vek::EDatabaseError, message);
    EXPECT_FALSE(data.active());
    EXPECT_THROW_KIND(data.data(), vek::EDatabaseError, message);
    // A readable packet takes its place.
    data.setXmlData(vek::writeXmlPacket(rowsFrom(5, 1)));
    EXPECT_EQ(orders(data), (std::vector<int>{5}));
}

TEST(ClientDataSetPacket, LoadFromStreamTakesTheBytesFromItsPositionOn)
{
    const std::string packet = vek::writeBinaryPacket(rowsFrom(3, 2));
    std::stringstream stream("ignored" + packet);
    // Skips the seven characters of "ignored". Reading from the start of the stream instead would
    // meet bytes that are no packet.
    stream.seekg(7);
    TClientDataSet data("Qry_Pedidos");
    data.loadFromStream(stream);
    EXPECT_EQ(orders(data), (std::vector<int>{3, 4}));
}

TEST(ClientDataSetPacket, LoadFromAFileStream)
{
    const std::string path = ::testing::TempDir() + "/vek-packet-stream.cds";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading. Binary mode keeps the packet's bytes from being
    // translated as line ends.
    std::ofstream(path, std::ios::binary) << "skip" << vek::writeBinaryPacket(rowsFrom(9, 3));
    std::ifstream stream(path, std::ios::binary);
    stream.seekg(4);
    TClientDataSet data("Qry_Pedidos");
    data.loadFromStream(stream);
    EXPECT_EQ(orders(data), (std::vector<int>{9, 10, 11}));
    // The file is closed before it is removed, since some platforms refuse to delete an open one.
    stream.close();
    std::remove(path.c_str());
}

TEST(ClientDataSetPacket, LoadFromAnEmptyStreamFailsAsAnOpenWithoutData)
{
    TClientDataSet data("Qry_Pedidos");
    data.setXmlData(vek::writeXmlPacket(rowsFrom(1, 1)));
    std::stringstream empty;
    // An empty stream counts as no data, not as a bad packet. The packet loaded before is gone as
    // well, so hasData() is false afterwards.
    EXPECT_THROW_KIND(data.loadFromStream(empty), vek::EDatabaseError, kMissing);
    EXPECT_FALSE(data.active());
    EXPECT_FALSE(data.hasData());
}

TEST(ClientDataSetPacket, ReplacingTheWholeDataAndReadingItBack)
{
    const DataPacket packet = vek::test::everyTypePacket();
    TClientDataSet data("Qry_Pedidos");
    data.setData(packet);
    EXPECT_TRUE(data.active());
    EXPECT_EQ(data.recordCount(), 3);
    EXPECT_EQ(data.data(), packet);
    // Through the other ways in and out as well.
    TClientDataSet copy("Copia");
    // The packet goes through XML first and binary second, into the same copy. Both results must
    // equal the original packet, so neither encoding may lose a type, a null or a digit.
    copy.setXmlData(data.xmlData());
    EXPECT_EQ(copy.data(), packet);
    std::stringstream stream;
    data.saveToStream(stream, vek::PacketEncoding::Binary);
    copy.loadFromStream(stream);
    EXPECT_EQ(copy.data(), packet);
}

TEST(ClientDataSetPacket, FieldsMadeFromThePacketReadTheirValues)
{
    TClientDataSet data("Qry_Pedidos");
    // Gives the decimal comma expected in the texts below.
    data.setRegionalSettings(vek::RegionalSettings::portugueseBrazil());
    data.setData(vek::test::everyTypePacket());
    EXPECT_EQ(data.fieldCount(), 24);
    // Fields made from a packet are not persistent, which is why the next packet may replace them.
    EXPECT_FALSE(data.fieldByName("DECIMAL").persistent());
    // The text keeps the exact decimal digits, while asFloat gives the nearest double.
    EXPECT_EQ(data.fieldByName("DECIMAL").asString(), "-1234567890123,45");
    EXPECT_DOUBLE_EQ(data.fieldByName("DECIMAL").asFloat(), -1234567890123.45);
    EXPECT_EQ(data.fieldByName("fmt").asString(), "99999999999999,9999");
    // The lowest 64-bit integer, whose magnitude has no positive counterpart in that type.
    EXPECT_EQ(data.fieldByName("GRANDE").asString(), "-9223372036854775808");
    EXPECT_EQ(data.fieldByName("MEMO").asString(), "linha 1\r\nlinha 2\ttab");
    // asString gives the raw bytes, all 256 of them, while displayText shows only a placeholder.
    EXPECT_EQ(data.fieldByName("BINARIO").asString().size(), 256u);
    EXPECT_EQ(data.fieldByName("BINARIO").displayText(), "(BLOB)");
    EXPECT_TRUE(data.fieldByName("AUTO").readOnly());
    // A text field is never shorter than a value it holds.
    EXPECT_EQ(data.fieldByName("Nome (com espa\xE7o)").asString(), std::string(300, 'x'));
    data.next();
    EXPECT_TRUE(data.fieldByName("DECIMAL").isNull());
    EXPECT_TRUE(data.fieldByName("NOME").isNull());
}

TEST(ClientDataSetPacket, ANewPacketReplacesFieldsMadeFromTheLastOne)
{
    TClientDataSet data("Qry_Pedidos");
    data.setData(vek::test::everyTypePacket());
    data.setData(rowsFrom(1, 1));
    // The 24 fields of the first packet give way to the six of the second, so a pointer to one of
    // the old fields must not be used after a load.
    EXPECT_EQ(data.fieldCount(), 6);
    EXPECT_EQ(data.findField("MEMO"), nullptr);
}

// ---- Persistent fields bind by name and keep their objects.

// ---- The load limit: the packet's bytes and what its rows cost, NULLs and bookkeeping
// included, against one limit; past it nothing is kept.

struct LoadLimitCase
{
    const char* name;
    std::string bytes;
    // When false, the load must fail with the limit's message and leave nothing behind.
    bool fits;
};

// GoogleTest finds this function by argument lookup and prints the name. Otherwise it would print
// a dump of the object's bytes for a failing case.
void PrintTo(const LoadLimitCase& row, std::ostream* out)
{
    *out << row.name;
}

// 4 * 1,048,576 = 4,194,304 bytes, which the failure message shows as 4 MB.
constexpr std::size_t kLoadLimit = std::size_t{4} << 20;

// rows rows of one text of length bytes each, in XML.
std::string textRows(int rows, std::size_t length)
{
    // Each row repeats one letter, chosen by r % 26: row 0 is all 'a', row 25 all 'z', and row 26
    // starts over with 'a'. The field is declared as wide as the text, so nothing is cut.
    DataPacket packet;
    packet.fields = {{"T", vek::ftString, static_cast<int>(length)}};
    for (int r = 0; r < rows; ++r)
        packet.rows.push_back({text(std::string(length, static_cast<char>('a' + r % 26)))});
    return vek::writeXmlPacket(packet);
}

// rows changed rows whose every value is "not changed": their bookkeeping, not their cells.
std::string unchangedRows(std::size_t rows)
{
    // Takes an XML packet without rows, cuts it before its closing ROWDATA tag, adds the rows
    // there and puts the tail back. The field definitions therefore stay those of the sample
    // packet.
    std::string bytes = vek::test::emptyRowsPacket(0, vek::PacketEncoding::Xml);
    std::string all = bytes.substr(0, bytes.rfind("</ROWDATA>"));
    for (std::size_t r = 0; r < rows; ++r)
        all += "<ROW RowState=\"8\"/>";
    return all + bytes.substr(bytes.rfind("</ROWDATA>"));
}

// The failing cases are not simply long inputs. 210 texts of 10,000 bytes make 2,100,000 bytes,
// about half the limit, but counted once in the packet and once in the rows they reach 4,200,000,
// just past 4,194,304. The 20,000 unchanged rows take only 19 bytes of XML each, some 380,000 in
// all, and fail for the bookkeeping they cause.
const LoadLimitCase kLoadLimits[] = {
    {"XmlEmptyRowsWithin", vek::test::emptyRowsPacket(5000, vek::PacketEncoding::Xml), true},
    {"XmlEmptyRowsPast", vek::test::emptyRowsPacket(100000, vek::PacketEncoding::Xml), false},
    {"BinaryEmptyRowsWithin", vek::test::emptyRowsPacket(5000, vek::PacketEncoding::Binary),
     true},
    {"BinaryEmptyRowsPast", vek::test::emptyRowsPacket(100000, vek::PacketEncoding::Binary),
     false},
    {"TextsWithin", textRows(100, 10000), true},
    {"TextsBesideTheirPacketPast", textRows(210, 10000), false},
    {"ChangeLogBookkeepingPast", unchangedRows(20000), false},
};

class LoadLimit : public ::testing::TestWithParam<LoadLimitCase>
{
};

TEST_P(LoadLimit, LoadsWithinOrFailsKeepingNothing)
{
    const LoadLimitCase& row = GetParam();
    TClientDataSet data("Qry_Pedidos");
    // The limit has to be set before the load it is to govern.
    data.setLoadLimit(kLoadLimit);
    if (row.fits) {
        data.setXmlData(row.bytes);
        EXPECT_TRUE(data.active());
        // Reading the same bytes without a limit gives the reference, so a limit that is not
        // reached must not change the result.
        EXPECT_EQ(data.data(), readPacket(row.bytes));
        return;
    }
    // A copy, because the parameter is const and the load is to take the bytes over. The string is
    // read after the move on purpose: it must be empty, so that a refused answer does not go on
    // using memory in the caller.
    std::string bytes = row.bytes;
    EXPECT_THROW_KIND(data.setXmlData(std::move(bytes)), vek::EDatabaseError,
                      "Qry_Pedidos: The answer is larger than the limit of 4 MB allows");
    EXPECT_FALSE(data.active());
    EXPECT_FALSE(data.hasData());
    EXPECT_TRUE(bytes.empty()) << "the answer's bytes are kept";
    // Unlike an unreadable packet, one past the limit is not kept, so the next open reports
    // missing data and does not repeat the limit's message.
    EXPECT_THROW_KIND(data.open(), vek::EDatabaseError, kMissing);
    // The same bytes without a limit: all of them load.
    data.setLoadLimit(0);
    data.setXmlData(row.bytes);
    EXPECT_TRUE(data.active());
}

// The packet's model, as vek-packet reads a file, within the same kind of limit.
TEST_P(LoadLimit, ThePacketModelWithinOrFails)
{
    const LoadLimitCase& row = GetParam();
    if (!row.fits) {
        // No data set takes part here, so the message has no name in front.
        EXPECT_THROW_KIND(vek::readPacket(row.bytes, kLoadLimit), vek::EDatabaseError,
                          "The answer is larger than the limit of 4 MB allows");
        return;
    }
    EXPECT_EQ(vek::readPacket(row.bytes, kLoadLimit), readPacket(row.bytes));
}

INSTANTIATE_TEST_SUITE_P(Table, LoadLimit, ::testing::ValuesIn(kLoadLimits), vek::test::byName);

// A data set with three persistent fields and references to them. The name "pedido" is in lower
// case on purpose, because the packets spell it PEDIDO.
struct Lookup
{
    Lookup()
        : data("Qry_Pedidos"), pedido(data.addIntegerField("pedido")),
          nome(data.addStringField("NOME_RAZAO", 40)), total(data.addFloatField("TOTAL"))
    {}
    // Must stay the first member: members are initialised in the order of their declaration, and
    // the references below come from calls on this object.
    TClientDataSet data;
    vek::TIntegerField& pedido;
    vek::TStringField& nome;
    vek::TFloatField& total;
};

TEST(ClientDataSetPacket, PersistentFieldsBindByNameAcrossLoads)
{
    Lookup lookup;
    lookup.data.setXmlData(vek::writeXmlPacket(rowsFrom(1001, 1)));
    // The packet has six columns, but with persistent fields present the others get no field.
    EXPECT_EQ(lookup.data.fieldCount(), 3);
    // The field keeps its object across loads, so the references in Lookup stay valid.
    EXPECT_EQ(&lookup.data.fieldByName("PEDIDO"), &lookup.pedido);
    EXPECT_EQ(lookup.pedido.asInteger(), 1001);
    EXPECT_EQ(lookup.nome.asString(), "Padaria S\xE3o Jo\xE3o n\xBA 0");
    EXPECT_DOUBLE_EQ(lookup.total.asFloat(), 1234.5);
    lookup.data.setXmlData(vek::writeBinaryPacket(rowsFrom(2002, 1)));
    EXPECT_EQ(lookup.pedido.asInteger(), 2002);
}

TEST(ClientDataSetPacket, ScaledAndWiderNumbersConvertExactly)
{
    DataPacket packet;
    packet.fields = {{"PEDIDO", vek::ftSmallint},
                     {"NOME_RAZAO", vek::ftString, 60},
                     {"TOTAL", vek::ftBCD, 18, 5}};
    // The decimal value travels as a whole number with five decimal places: 123456789 stands for
    // 1234.56789. The name of 45 characters is cut to the 40 of its persistent field, and the
    // small integer widens without change.
    packet.rows = {{whole(7), text(std::string(45, 'N')), whole(123456789)}};
    Lookup lookup;
    lookup.data.setData(packet);
    EXPECT_EQ(lookup.pedido.asInteger(), 7);
    EXPECT_EQ(lookup.nome.asString(), std::string(40, 'N'));
    EXPECT_DOUBLE_EQ(lookup.total.asFloat(), 1234.56789);
}

struct BindingFailure
{
    const char* name;
    DataPacket packet;
    const char* message;
};

// Makes one row that fits the Lookup fields in its first two columns, so the outcome depends on
// the TOTAL column given, unless a case alters the others afterwards.
DataPacket lookupWith(vek::PacketField total, FieldValue value)
{
    DataPacket packet;
    packet.fields = {{"PEDIDO", vek::ftInteger}, {"NOME_RAZAO", vek::ftString, 40}, total};
    packet.rows = {{whole(1), text("A"), value}};
    return packet;
}

// The lambdas are called on the spot, to alter a packet while the table is being built. The
// messages name a field as the data set spells it, 'pedido', not as the packet does.
const BindingFailure kBindingFailures[] = {
    {"MissingField",
     [] {
         DataPacket packet = lookupWith({"TOTAL", vek::ftFloat}, 1.0);
         packet.fields[0].name = "NUMERO";
         return packet;
     }(),
     "Qry_Pedidos: Field 'pedido' not found"},
    {"TextForANumber", lookupWith({"TOTAL", vek::ftString, 10}, text("12")),
     "Qry_Pedidos: Type mismatch for field 'TOTAL', expecting: Float actual: String"},
    {"DateForANumber", lookupWith({"TOTAL", vek::ftDate}, 1.0),
     "Qry_Pedidos: Type mismatch for field 'TOTAL', expecting: Float actual: Date"},
    {"WholeNumberTooLarge",
     [] {
         DataPacket packet = lookupWith({"TOTAL", vek::ftFloat}, 1.0);
         packet.fields[0].type = vek::ftLargeint;
         // 4294967296 is 2 to the power of 32. Its low 32 bits are all zero, so a conversion that
         // merely cut the value would store 0 and go unnoticed.
         packet.rows[0][0] = whole(4294967296LL);
         return packet;
     }(),
     "Qry_Pedidos: A value of the data packet does not fit field 'pedido'"},
};

class ClientDataSetBinding : public ::testing::TestWithParam<BindingFailure>
{
};

TEST_P(ClientDataSetBinding, FailsNamingTheFieldAndLeavesNoData)
{
    Lookup lookup;
    // The packet is given as a model here, not as bytes, and a model that fails to bind is not
    // kept. The next open therefore reports missing data, while the three persistent fields
    // remain.
    EXPECT_THROW_KIND(lookup.data.setData(GetParam().packet), vek::EDatabaseError,
                      GetParam().message);
    EXPECT_FALSE(lookup.data.active());
    EXPECT_EQ(lookup.data.fieldCount(), 3);
    EXPECT_THROW_KIND(lookup.data.open(), vek::EDatabaseError, kMissing);
}

INSTANTIATE_TEST_SUITE_P(Table, ClientDataSetBinding, ::testing::ValuesIn(kBindingFailures),
                         vek::test::byName);

TEST(ClientDataSetPacket, ABindingFailureOfAKeptPacketRepeatsAtTheNextOpen)
{
    Lookup lookup;
    const std::string bytes = vek::writeXmlPacket(lookupWith({"TOTAL", vek::ftDate}, 1.0));
    const char* const message =
        "Qry_Pedidos: Type mismatch for field 'TOTAL', expecting: Float actual: Date";
    // Given as bytes, the packet stays kept although it does not bind. open() binds it anew and
    // meets the same mismatch.
    EXPECT_THROW_KIND(lookup.data.setXmlData(bytes), vek::EDatabaseError, message);
    EXPECT_THROW_KIND(lookup.data.open(), vek::EDatabaseError, message);
}

// A binary row reaches the data set whole: each converted text must stay its own until then.
TEST(ClientDataSetPacket, SeveralWideTextsOfOneBinaryRowKeepTheirOwnValues)
{
    DataPacket packet;
    packet.fields = {
        {"A", vek::ftWideString, 10}, {"B", vek::ftWideString, 10}, {"C", vek::ftWideString, 10}};
    // If the converted texts shared one buffer, all three columns of the first row would read
    // "um", the last one converted. The second row puts a null between two texts.
    packet.rows = {{text("Jos\xE9"), text("S\xE3o Paulo"), text("um")},
                   {text("dois"), FieldValue{}, text("\x80")}};
    const std::string bytes = vek::writeBinaryPacket(packet);
    EXPECT_EQ(vek::readBinaryPacket(bytes), packet);
    TClientDataSet data("Qry_Pedidos");
    data.setXmlData(bytes);
    EXPECT_EQ(data.data(), packet);
}

// A value that does not fit its field fails first, also when the packet ends later in its row.
TEST(ClientDataSetPacket, ABindingFailureComesBeforeAShortRowAfterIt)
{
    DataPacket packet = lookupWith({"TOTAL", vek::ftFloat}, 1.0);
    packet.fields[0].type = vek::ftLargeint;
    packet.rows[0][0] = whole(4294967296LL);
    std::string bytes = vek::writeBinaryPacket(packet);
    // The last column is a double of 8 bytes, so 5 of them remain.
    bytes.resize(bytes.size() - 3); // TOTAL cut short
    Lookup lookup;
    // Values are checked while the row is being read. Reading the whole row first would report the
    // cut value in place of this one.
    EXPECT_THROW_KIND(lookup.data.setXmlData(bytes), vek::EDatabaseError,
                      "Qry_Pedidos: A value of the data packet does not fit field 'pedido'");
    // Without the bad value, the short row is the failure.
    packet.rows[0][0] = whole(1);
    bytes = vek::writeBinaryPacket(packet);
    bytes.resize(bytes.size() - 3);
    // Only part of the message is compared; the rest of its wording is left open.
    EXPECT_THROW_KIND(lookup.data.setXmlData(bytes), vek::EDatabaseError,
                      ::testing::HasSubstr("floating-point value of 8 bytes runs past"));
}

TEST(ClientDataSetPacket, AListMadeByCodeIsWrittenAsAPacket)
{
    TClientDataSet list("CS_Dados");
    auto& codigo = list.addIntegerField("Codigo");
    auto& cliente = list.addStringField("Cliente", 40);
    list.createDataSet();
    list.append();
    codigo.setAsInteger(5);
    cliente.setAsString("Jos\xE9");
    list.post();
    // No packet was ever loaded here: data() builds one from the field definitions and the posted
    // record, with the names spelled as they were added.
    const DataPacket packet = list.data();
    EXPECT_EQ(packet.fields, (std::vector<vek::PacketField>{{"Codigo", vek::ftInteger},
                                                            {"Cliente", vek::ftString, 40}}));
    EXPECT_EQ(packet.rows, (std::vector<vek::PacketRow>{{whole(5), text("Jos\xE9")}}));
}

} // namespace
