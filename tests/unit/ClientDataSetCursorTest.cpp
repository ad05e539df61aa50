/*
 * Checks that a report reads a client data set through a cursor of its own. The fixture leaves an
 * open, empty list, and each test fills it as needed. One test reads a ClientDataSetCursor
 * directly; the others ask reportDataLinkOf for a link, hand the cursor it opens to
 * ReportEngine::buildReport, and then call afterBuild. They pin the prepared text of the report
 * lines and where the list stands afterwards.
 */
#include "platform/core/report/ClientDataSetCursor.h"

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/report/ReportEngine.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "report/RelatorioBands.h"
#include "screens/DeliveryList.h"
#include "support/ExpectThrowKind.h"
#include "support/FixedWidthMeasurer.h"

#include <gtest/gtest.h>

namespace {

using vek::ReportValue;
using Kind = vek::ReportValue::Kind;

/// The delivery list as the screen defines it.
class DeliveryList : public ::testing::Test
{
protected:
    DeliveryList() : list("CS_Dados")
    {
        vek::addDeliveryListFields(list);
        // The date field has to come before createDataSet, because an open data set refuses new
        // fields.
        list.addDateField("Entrega");
        list.createDataSet();
    }

    // Leaves Cidade and Pedido unwritten, so both stay null; the cursor test relies on that.
    void add(int codigo, const char* cliente, double valor, const char* tipo)
    {
        list.append();
        list.fieldByName("Codigo").setAsInteger(codigo);
        list.fieldByName("Cliente").setAsString(cliente);
        list.fieldByName("Valor").setAsFloat(valor);
        list.fieldByName("Tipo").setAsString(tipo);
        list.fieldByName("Entrega").setAsDateTime(vek::encodeDate(2026, 12, 22));
        list.post();
    }

    vek::TClientDataSet list;
};

TEST_F(DeliveryList, CursorReadsACopyOfEveryRecord)
{
    add(42, "Ana", 12.5, "DN");
    add(7, "Bruno", 1, "CH");
    list.first();
    list.next(); // the screen's current record is the second one
    vek::ClientDataSetCursor cursor(list);
    // Copying the records must not move the list, or the user's selection would jump.
    EXPECT_EQ(list.recNo(), 2);

    // Later changes to the list do not reach a cursor already taken.
    list.edit();
    list.fieldByName("Cliente").setAsString("Changed");
    list.post();

    cursor.first();
    ASSERT_FALSE(cursor.eof());
    EXPECT_EQ(cursor.field("Codigo").kind, Kind::Integer);
    // Field names match without regard to case.
    EXPECT_EQ(cursor.field("codigo").integer, 42);
    EXPECT_EQ(cursor.field("Cliente").text, "Ana");
    EXPECT_EQ(cursor.field("Valor").kind, Kind::Float);
    EXPECT_DOUBLE_EQ(cursor.field("Valor").number, 12.5);
    EXPECT_EQ(cursor.field("Entrega").kind, Kind::Date);
    // A null value still carries the kind of its field, so a caller can choose a format without
    // having a value.
    EXPECT_TRUE(cursor.field("Cidade").isNull);
    EXPECT_EQ(cursor.field("Cidade").kind, Kind::String);
    EXPECT_TRUE(cursor.field("Pedido").isNull);
    cursor.next();
    EXPECT_EQ(cursor.field("Cliente").text, "Bruno");
    cursor.next();
    EXPECT_TRUE(cursor.eof());
    // Past the last record a known field reads as null of its own kind; an unknown name throws
    // instead.
    EXPECT_TRUE(cursor.field("Codigo").isNull);
    EXPECT_EQ(cursor.field("Codigo").kind, Kind::Integer);
    EXPECT_THROW_KIND(cursor.field("Missing"), vek::EDatabaseError,
                      "CS_Dados: Field 'Missing' not found");
}

TEST_F(DeliveryList, LinkBuildsReportAndLeavesListOnLastRecord)
{
    add(42, "Ana", 12.345, "DN");
    add(1234567, "Bruno", 1500.5, "CH");
    add(8, "Carla", 0, "PR");
    list.first();
    const vek::ReportDataLink link = vek::reportDataLinkOf(list);
    const vek::test::FixedWidthMeasurer measurer;
    const vek::ReportEngine engine(vek::relatorioDefinition(), measurer,
                                   vek::RegionalSettings::portugueseBrazil(),
                                   vek::encodeDate(2026, 12, 22));
    const auto cursor = link.openCursor();
    const vek::PreparedReport report = engine.buildReport(*cursor);
    link.afterBuild();
    EXPECT_EQ(list.recNo(), 3);

    std::vector<std::string> codes;
    std::vector<std::string> values;
    for (const vek::PreparedItem& item : report.pages.at(0).items) {
        if (item.name == "QRDBText2")
            codes.push_back(item.text);
        if (item.name == "QRDBText4")
            values.push_back(item.text);
    }
    // Codes are padded to five digits but not cut: 42 becomes 00042, while 1234567 keeps its seven
    // digits. Values are rounded to two decimals, so 12.345 prints as 12,35.
    EXPECT_EQ(codes, (std::vector<std::string>{"00042", "1234567", "00008"}));
    EXPECT_EQ(values, (std::vector<std::string>{"12,35", "1500,50", "0,00"}));
}

TEST_F(DeliveryList, EmptyListGivesOneLineOfAbsentValues)
{
    const vek::ReportDataLink link = vek::reportDataLinkOf(list);
    const vek::test::FixedWidthMeasurer measurer;
    const vek::ReportEngine engine(vek::relatorioDefinition(), measurer,
                                   vek::RegionalSettings::portugueseBrazil(),
                                   vek::encodeDate(2026, 12, 22));
    const vek::PreparedReport report = engine.buildReport(*link.openCursor());
    link.afterBuild();
    std::vector<std::string> line;
    for (const vek::PreparedItem& item : report.pages.at(0).items) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (item.name.rfind("QRDBText", 0) == 0)
            line.push_back(item.text);
    }
    // Even without records one line is printed. Its absent numbers go through their formats as
    // zero, and its absent texts stay empty.
    EXPECT_EQ(line, (std::vector<std::string>{"00000", "", "", "0,00", ""}));
    EXPECT_EQ(list.recNo(), 0);
}

} // namespace
