/*
 * Exercises ReportEngine on a small made-up report with round measures, so that expected positions
 * can be worked out by hand. smallReport supplies a header, a detail with one code field and a
 * summary, and the tests alter single properties of it before they construct the engine.
 * Deliveries are read through a cursor that a build moves forward, so each build here gets its
 * own. Page breaks are compared as one line of text made by layoutOf, while texts and rectangles
 * are compared item by item.
 */
#include "platform/core/report/ReportEngine.h"

#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "support/DeliveryListCursor.h"
#include "support/ExpectThrowKind.h"
#include "support/FixedWidthMeasurer.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vek::PreparedItem;
using vek::ReportAlignment;
using vek::ReportBand;
using vek::ReportBandKind;
using vek::ReportComponent;
using vek::ReportDefinition;
using vek::test::Delivery;
using vek::test::DeliveryListCursor;

const vek::test::FixedWidthMeasurer kMeasurer;
// Three quarters of a day is six in the evening, a time that must not appear in the printed issue
// date.
const vek::TDateTime kIssued = vek::encodeDate(2026, 12, 22) + 0.75;

ReportBand band(ReportBandKind kind, const char* name, double height)
{
    ReportBand result;
    result.kind = kind;
    result.name = name;
    result.height = height;
    return result;
}

// Every component made here lies 1 mm below the top of its band and is 4 mm high, so one in a band
// at 10 is expected at y 11. It serves for shapes as well as texts.
ReportComponent text(ReportComponent::Kind kind, const char* name, double left, double width,
                     ReportAlignment alignment)
{
    ReportComponent component;
    component.kind = kind;
    component.name = name;
    component.left = left;
    component.top = 1;
    component.width = width;
    component.height = 4;
    component.alignment = alignment;
    return component;
}

/// A page 100 mm wide and long with 10 mm margins: 80 mm for bands. Header and detail are
/// 10 mm high, the summary 25 mm.
ReportDefinition smallReport()
{
    // The margins are not set here. The 10 mm are the defaults of the page settings, and the
    // expected positions in this file depend on them.
    ReportDefinition definition;
    definition.page.paperWidth = 100;
    definition.page.paperLength = 100;
    definition.page.title = "Small";
    // The only component of the report. Header and summary are empty, so unless a test adds
    // something, the items of a page are just the codes of its details.
    ReportComponent code = text(ReportComponent::Kind::DBText, "Code", 0, 20, ReportAlignment::Right);
    code.fieldName = "Codigo";
    code.mask = "00000";
    // The tests reach the bands by index: 0 is the header, 1 the detail and 2 the summary.
    definition.bands = {band(ReportBandKind::PageHeader, "Header", 10),
                        band(ReportBandKind::Detail, "Detail", 10),
                        band(ReportBandKind::Summary, "Summary", 25)};
    definition.bands[1].components.push_back(code);
    return definition;
}

// Codes run from 1 to count, and a count of 0 gives an empty list.
std::vector<Delivery> deliveries(int count)
{
    std::vector<Delivery> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(Delivery{i, "Cliente", "Cidade", i * 1.5, "DN", 100 + i});
    return rows;
}

/// "1: Header@10 Detail@20 | 2: ..." for the bands of every page.
std::string layoutOf(const vek::PreparedReport& report)
{
    std::ostringstream out;
    for (const vek::PreparedPage& page : report.pages) {
        // The separator depends on pages being numbered from 1; the first gets none in front.
        if (page.number > 1)
            out << " | ";
        out << page.number << ":";
        for (const vek::PlacedBand& placed : page.bands)
            out << ' ' << placed.name << '@' << placed.top;
    }
    return out.str();
}

// One row of the layout table: the number of deliveries and the bands expected from them, written
// as layoutOf prints them.
struct LayoutCase
{
    const char* name;
    int rows;
    const char* layout;
};

// Bands may reach down to 90. Four details end at 60, and the summary's 25 mm bring that to 85,
// which fits. Five end at 70, where the summary would reach 95, so it moves on. The seventh detail
// ends exactly on 90 and still fits, and an eighth starts page two. Fifteen deliveries split into
// 7, 7 and 1.
const LayoutCase kLayouts[] = {
    {"EmptyListPrintsOneEmptyDetail", 0, "1: Header@10 Detail@20 Summary@30"},
    {"SummaryFitsBelowLastDetail", 4, "1: Header@10 Detail@20 Detail@30 Detail@40 Detail@50 "
                                      "Summary@60"},
    {"SummaryMovesWholeToNewPage", 5,
     "1: Header@10 Detail@20 Detail@30 Detail@40 Detail@50 Detail@60 | 2: Header@10 Summary@20"},
    {"DetailEndingOnBottomMarginFits", 7,
     "1: Header@10 Detail@20 Detail@30 Detail@40 Detail@50 Detail@60 Detail@70 Detail@80 | "
     "2: Header@10 Summary@20"},
    {"DetailThatDoesNotFitStartsPage", 8,
     "1: Header@10 Detail@20 Detail@30 Detail@40 Detail@50 Detail@60 Detail@70 Detail@80 | "
     "2: Header@10 Detail@20 Summary@30"},
    {"ThreePages", 15,
     "1: Header@10 Detail@20 Detail@30 Detail@40 Detail@50 Detail@60 Detail@70 Detail@80 | "
     "2: Header@10 Detail@20 Detail@30 Detail@40 Detail@50 Detail@60 Detail@70 Detail@80 | "
     "3: Header@10 Detail@20 Summary@30"},
};

class ReportLayoutTable : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(ReportLayoutTable, PlacesBandsOnPages)
{
    const LayoutCase& row = GetParam();
    const std::vector<Delivery> rows = deliveries(row.rows);
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(smallReport(), kMeasurer,
                                   vek::RegionalSettings::portugueseBrazil(), kIssued);
    const vek::PreparedReport report = engine.buildReport(cursor);
    EXPECT_EQ(layoutOf(report), row.layout);
    // The build reads the list to its end, also when the list was empty from the start.
    EXPECT_TRUE(cursor.eof());
    EXPECT_EQ(report.title, "Small");
    for (const vek::PreparedPage& page : report.pages) {
        EXPECT_DOUBLE_EQ(page.width, 100);
        EXPECT_DOUBLE_EQ(page.height, 100);
    }
}

// The last argument makes the test's name from the row. GoogleTest wants such names unique and
// made of letters, digits and underscores, which limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Table, ReportLayoutTable, ::testing::ValuesIn(kLayouts),
                         vek::test::byName);

TEST(ReportEngine, DetailsFollowListOrderAndEmptyDetailHasAbsentValues)
{
    // The second code has more digits than the mask has zeros. The mask only pads, so all six
    // digits print.
    const std::vector<Delivery> rows = {{7, "", "", 0, "", 0}, {123456, "", "", 0, "", 0}};
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(smallReport(), kMeasurer,
                                   vek::RegionalSettings::portugueseBrazil(), kIssued);
    const vek::PreparedReport report = engine.buildReport(cursor);
    ASSERT_EQ(report.pages.size(), 1u);
    ASSERT_EQ(report.pages[0].items.size(), 2u);
    EXPECT_EQ(report.pages[0].items[0].text, "00007");
    EXPECT_EQ(report.pages[0].items[1].text, "123456");
    // The second detail band starts at 30 and the field lies 1 mm below its top.
    EXPECT_DOUBLE_EQ(report.pages[0].items[1].y, 31);

    const std::vector<Delivery> none;
    DeliveryListCursor empty(none);
    // The same engine builds a second report, and nothing of the first may show in it. The single
    // item is the empty detail's code, an absent number printed as zero.
    const vek::PreparedReport emptyReport = engine.buildReport(empty);
    ASSERT_EQ(emptyReport.pages[0].items.size(), 1u);
    EXPECT_EQ(emptyReport.pages[0].items[0].text, "00000");
}

TEST(ReportEngine, NoPagesForEmptyListWithoutPrintIfEmpty)
{
    ReportDefinition definition = smallReport();
    // With this switched off, an empty list gives no page at all, not even one with header and
    // summary.
    definition.printIfEmpty = false;
    const std::vector<Delivery> none;
    DeliveryListCursor cursor(none);
    const vek::ReportEngine engine(definition, kMeasurer, vek::RegionalSettings{}, kIssued);
    EXPECT_TRUE(engine.buildReport(cursor).pages.empty());
}

// Without its header the first page starts its details at 10, so eight of them fit and end exactly
// on 90. The summary then opens page two, where the header is back.
TEST(ReportEngine, FirstPageHeaderCanBeLeftOut)
{
    ReportDefinition definition = smallReport();
    definition.firstPageHeader = false;
    const std::vector<Delivery> rows = deliveries(8);
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(definition, kMeasurer, vek::RegionalSettings{}, kIssued);
    const std::string layout = layoutOf(engine.buildReport(cursor));
    // 22 is the length of the expected beginning, up to and including "Detail@20".
    EXPECT_EQ(layout.substr(0, 22), "1: Detail@10 Detail@20");
    EXPECT_NE(layout.find("Detail@80 | 2: Header@10 Summary@20"), std::string::npos) << layout;
}

// A summary of 200 mm cannot fit on any page. It moves to a new page once, because page one
// already holds a detail, and is then placed below the header although it runs past the margin. If
// it were moved again for not fitting, the build would start pages without end.
TEST(ReportEngine, BandTallerThanPageIsPlacedAndBuildEnds)
{
    ReportDefinition definition = smallReport();
    definition.bands[2].height = 200;
    const std::vector<Delivery> rows = deliveries(1);
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(definition, kMeasurer, vek::RegionalSettings{}, kIssued);
    EXPECT_EQ(layoutOf(engine.buildReport(cursor)),
              "1: Header@10 Detail@20 | 2: Header@10 Summary@20");
}

TEST(ReportEngine, TextsAreAnchoredByAlignment)
{
    ReportDefinition definition = smallReport();
    // A reference into the definition's band list, so bands must not be added while it is in use.
    ReportBand& header = definition.bands[0];
    header.components = {
        text(ReportComponent::Kind::Label, "Left", 5, 30, ReportAlignment::Left),
        text(ReportComponent::Kind::Label, "Right", 5, 30, ReportAlignment::Right),
        text(ReportComponent::Kind::Label, "Centre", 5, 30, ReportAlignment::Center),
        text(ReportComponent::Kind::Label, "BandCentre", 5, 30, ReportAlignment::Center),
    };
    for (ReportComponent& component : header.components)
        component.caption = "0123456789"; // 2 mm in the 10 pt default font
    // Centres on the whole band instead of the component's own box: 10 + 80 / 2 = 50, whatever
    // left and width say.
    header.components[3].alignToBand = true;
    // A component that is not transparent must come out as an opaque item.
    header.components[1].transparent = false;
    // Twice the size of the default font, so the same ten characters measure 4 mm instead of 2.
    header.components[2].font = vek::ReportFont{"Arial", 20, true, false, true, 0x0000FF};

    const std::vector<Delivery> rows;
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(definition, kMeasurer, vek::RegionalSettings{}, kIssued);
    // Copies the items, because the report they belong to is a temporary.
    const std::vector<PreparedItem> items = engine.buildReport(cursor).pages.at(0).items;

    struct Expected
    {
        const char* name;
        double x;
        double width;
        double anchor;
        bool opaque;
    };
    // The component's box runs from 10 + 5 = 15 to 45. The left text keeps 15. The right one keeps
    // 45 and starts at 45 - 2 = 43. The centred one keeps 30 and, being 4 mm wide, starts at 28.
    const Expected expected[] = {{"Left", 15, 2, 15, false},
                                 {"Right", 43, 2, 45, true},
                                 {"Centre", 28, 4, 30, false},
                                 {"BandCentre", 49, 2, 50, false}};
    // Relies on the header's components being painted first and in the order they were added.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(items[i].name, expected[i].name);
        EXPECT_NEAR(items[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(items[i].width, expected[i].width, 1e-9);
        EXPECT_NEAR(items[i].anchor, expected[i].anchor, 1e-9);
        EXPECT_DOUBLE_EQ(items[i].y, 11);
        EXPECT_DOUBLE_EQ(items[i].height, 4);
        EXPECT_EQ(items[i].opaque, expected[i].opaque);
    }
    // A component without a font of its own takes the page's font.
    EXPECT_EQ(items[0].font, definition.page.font);
    EXPECT_EQ(items[2].font, *header.components[2].font);
}

TEST(ReportEngine, SystemDateIsTheIssueDateAlone)
{
    ReportDefinition definition = smallReport();
    ReportComponent issued = text(ReportComponent::Kind::SysData, "Issued", 0, 20,
                                  ReportAlignment::Left);
    issued.caption = "Emitido : ";
    // The summary is the last band of the page, so its only component is the last item.
    definition.bands[2].components = {issued};
    const std::vector<Delivery> rows;
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(definition, kMeasurer, vek::RegionalSettings::portugueseBrazil(),
                                   kIssued);
    EXPECT_EQ(engine.buildReport(cursor).pages.at(0).items.back().text, "Emitido : 22/12/2026");
}

TEST(ReportEngine, ShapesAndColouredBandsBecomeRectangles)
{
    ReportDefinition definition = smallReport();
    definition.bands[0].color = 0x00FF00;
    ReportComponent box = text(ReportComponent::Kind::Shape, "Box", 3, 40, ReportAlignment::Left);
    definition.bands[2].components = {box};
    const std::vector<Delivery> rows;
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(definition, kMeasurer, vek::RegionalSettings{}, kIssued);
    const std::vector<PreparedItem> items = engine.buildReport(cursor).pages.at(0).items;
    // In painting order: the header's coloured background, the code of the one empty detail, and
    // the box in the summary.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, PreparedItem::Kind::Rectangle);
    EXPECT_EQ(items[0].brushColor, 0x00FF00u);
    // The background spans the full 80 mm between the margins and has a pen width of 0, while the
    // shape further down must have a pen.
    EXPECT_DOUBLE_EQ(items[0].width, 80);
    EXPECT_DOUBLE_EQ(items[0].penWidth, 0);
    EXPECT_EQ(items[2].kind, PreparedItem::Kind::Rectangle);
    EXPECT_EQ(items[2].name, "Box");
    // Left margin plus the shape's own left: 10 + 3. Its band starts at 30, below the header and
    // the empty detail, which puts its top at 31.
    EXPECT_DOUBLE_EQ(items[2].x, 13);
    EXPECT_DOUBLE_EQ(items[2].y, 31);
    EXPECT_GT(items[2].penWidth, 0);
}

// The sink's return value tells build whether to go on. Thirty deliveries would need five pages at
// seven to a page, but the sink returns false for page two. That page still counts as handed over,
// and the cursor is left before its end.
TEST(ReportEngine, SinkCanStopTheBuild)
{
    const std::vector<Delivery> rows = deliveries(30);
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(smallReport(), kMeasurer, vek::RegionalSettings{}, kIssued);
    std::vector<int> numbers;
    const int handed = engine.build(cursor, [&](vek::PreparedPage page) {
        numbers.push_back(page.number);
        return page.number < 2;
    });
    EXPECT_EQ(handed, 2);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
    EXPECT_FALSE(cursor.eof());
}

// The name of a field is resolved during the build: constructing the engine with the bad name must
// succeed, and buildReport throws with the name in the message.
TEST(ReportEngine, UnknownFieldFailsTheBuild)
{
    ReportDefinition definition = smallReport();
    definition.bands[1].components[0].fieldName = "Missing";
    const std::vector<Delivery> rows = deliveries(1);
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(definition, kMeasurer, vek::RegionalSettings{}, kIssued);
    EXPECT_THROW_KIND(engine.buildReport(cursor), vek::EDatabaseError, "Field 'Missing' not found");
}

} // namespace
