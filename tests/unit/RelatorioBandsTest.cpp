/*
 * Builds the definition returned by relatorioDefinition into pages and checks where its texts
 * land, what they say and in which font. The helper build runs a list of deliveries through a
 * cursor and a ReportEngine with Brazilian settings and a fixed issue date, so the expected texts
 * stay the same from day to day. The placement tests then find components by name, through
 * itemsNamed or only, and compare them with tables in millimetres. Totals are captions stored in
 * the definition, so a test that wants its own has to set them before it calls build.
 */
#include "report/RelatorioBands.h"

#include "screens/DeliveryTotals.h"

#include "platform/core/report/ReportEngine.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "support/DeliveryListCursor.h"
#include "support/FixedWidthMeasurer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vek::PreparedItem;
using vek::PreparedPage;
using vek::ReportAlignment;
using vek::ReportFont;
using vek::test::Delivery;
using vek::test::DeliveryListCursor;

const vek::test::FixedWidthMeasurer kMeasurer;
// The added half day makes the issue moment noon, while the summary is still expected to print the
// bare date "22/12/2026".
const vek::TDateTime kIssued = vek::encodeDate(2026, 12, 22) + 0.5;

// The fonts expected on the page, compared with an item's font by ==. kReportFont is the one
// expected of the five totals and the issue date.
const ReportFont kTitleFont{"Arial", 12, true, false, false, 0x0000FF};
const ReportFont kHeadingFont{"Arial", 9, true, false, true, 0x000000};
const ReportFont kDetailFont{"Arial", 8, false, false, false, 0x000000};
const ReportFont kCaptionFont{"Arial", 9, true, false, false, 0x000000};
const ReportFont kTotalsFont{"Arial", 9, true, false, false, 8404992};
const ReportFont kReportFont{"Arial", 10, false, false, false, 0x000000};

// The definition is taken by value, so a test can change its own copy, such as the totals'
// captions, and hand it in without affecting other tests.
vek::PreparedReport build(const std::vector<Delivery>& rows, vek::ReportDefinition definition =
                                                                  vek::relatorioDefinition())
{
    DeliveryListCursor cursor(rows);
    const vek::ReportEngine engine(std::move(definition), kMeasurer,
                                   vek::RegionalSettings::portugueseBrazil(), kIssued);
    return engine.buildReport(cursor);
}

/// The items of one component on a page, in painting order.
std::vector<const PreparedItem*> itemsNamed(const PreparedPage& page, const std::string& name)
{
    // The result points into page.items, so the page has to outlive it and its items must not be
    // added to or removed meanwhile.
    std::vector<const PreparedItem*> found;
    for (const PreparedItem& item : page.items) {
        if (item.name == name)
            found.push_back(&item);
    }
    return found;
}

// For components expected exactly once on the page. None or several raise an exception that names
// the component and the count, which GoogleTest reports as a failure of the running test. The
// reference returned points into the page.
const PreparedItem& only(const PreparedPage& page, const std::string& name)
{
    const std::vector<const PreparedItem*> found = itemsNamed(page, name);
    if (found.size() != 1)
        throw std::runtime_error(name + ": " + std::to_string(found.size()) + " items");
    return *found.front();
}

/// Where a text lands: component name, text, anchor and top in millimetres from the paper's
/// corner, alignment, font, opaque.
struct PlacedText
{
    const char* name;
    std::string text;
    // The x coordinate that stays put whatever the text's length: its left edge, right edge or
    // centre, depending on the alignment.
    double anchor;
    double top;
    double height;
    ReportAlignment alignment;
    ReportFont font;
    bool opaque;
};

// Compares one uniquely named text with its expected place. The item's x is not listed in the
// tables; it is checked through the anchor and the measured width.
void expectPlaced(const PreparedPage& page, const PlacedText& expected)
{
    SCOPED_TRACE(expected.name);
    const PreparedItem& item = only(page, expected.name);
    EXPECT_EQ(item.kind, PreparedItem::Kind::Text);
    EXPECT_EQ(item.text, expected.text);
    EXPECT_NEAR(item.anchor, expected.anchor, 1e-9);
    EXPECT_NEAR(item.y, expected.top, 1e-9);
    EXPECT_NEAR(item.height, expected.height, 1e-9);
    EXPECT_EQ(item.alignment, expected.alignment);
    EXPECT_EQ(item.font, expected.font);
    EXPECT_EQ(item.opaque, expected.opaque);
    // The anchor is the kept edge of the text's natural width.
    const double keptEdge = expected.alignment == ReportAlignment::Left    ? item.x
                            : expected.alignment == ReportAlignment::Right ? item.x + item.width
                                                                           : item.x + item.width / 2;
    EXPECT_NEAR(keptEdge, expected.anchor, 1e-9);
    // The width is that of the text in its own font, not the designed width of the component, so
    // trailing blanks in a caption are part of what is measured.
    EXPECT_NEAR(item.width, kMeasurer.textWidth(item.text, item.font), 1e-9);
}

// Two rows chosen to differ: a code shorter than five digits and one longer, a value that needs
// rounding to two decimals and one that needs filling up. Accented letters are written as
// single-byte escapes. Where the next letter is also a hex digit, as in "C\xF3" "digo", the
// literal is split, because the escape would otherwise swallow it.
const std::vector<Delivery> kSample = {
    {42, "Jo\xE3o da Silva", "S\xE3o Paulo", 12.345, "DN", 1001},
    {1234567, "Maria", "Campinas", 1500.5, "CH", 1002},
};

TEST(RelatorioBands, PageHeaderAtDesignedPlaces)
{
    // at throws if no page was built, and the page is copied out because the report it comes from
    // is a temporary.
    const PreparedPage page = build(kSample).pages.at(0);
    // The tops below already include the 10 mm top margin: a heading at 17.41 lies 7.41 mm into
    // the band. The title is centred on the 195.9 mm between the side margins, so its anchor is 10
    // + 97.95 = 107.95.
    constexpr auto L = ReportAlignment::Left;
    // The page header starts on the top margin, the band's left edge on the left margin.
    const PlacedText header[] = {
        {"QRLabel1", "RELAT\xD3RIO DE ENTREGAS", 10 + 195.9 / 2, 12.38, 5.29,
         ReportAlignment::Center, kTitleFont, false},
        {"QRLabel4", "C\xF3" "digo", 11.06, 17.41, 4.23, L, kHeadingFont, false},
        {"QRLabel7", "Cliente" + std::string(65, ' '), 22.70, 17.41, 4.23, L, kHeadingFont, false},
        {"QRLabel2", "Cidade" + std::string(50, ' '), 88.58, 17.41, 4.23, L, kHeadingFont, false},
        {"QRLabel3", "Valor      ", 141.50, 17.41, 4.23, L, kHeadingFont, false},
        {"QRLabel5", "Pagto    ", 156.58, 17.41, 4.23, L, kHeadingFont, false},
        {"QRLabel6", "Tipo", 170.07, 17.41, 4.23, L, kHeadingFont, false},
        {"QRLabel8", "Devolu\xE7\xE3o", 178.28, 17.41, 4.23, L, kHeadingFont, false},
    };
    for (const PlacedText& expected : header)
        expectPlaced(page, expected);
    // Stops the test here if there are no bands, since the next lines index the first one.
    ASSERT_FALSE(page.bands.empty());
    EXPECT_EQ(page.bands[0].name, "QRBand1");
    EXPECT_DOUBLE_EQ(page.bands[0].top, 10);
}

TEST(RelatorioBands, DetailLinesAtDesignedPlaces)
{
    const PreparedPage page = build(kSample).pages.at(0);
    constexpr auto L = ReportAlignment::Left;
    constexpr auto R = ReportAlignment::Right;
    // Top margin, height of the page header, then the offset of the fields inside the detail band:
    // 10 + 11.11 + 1.06 = 22.17.
    const double first = 10 + 11.11 + 1.06;
    // A detail band is 6.61 mm high, so the second line's fields start at 28.78.
    const double second = first + 6.61;
    // Codes and values are right-aligned columns: their right edges stay put.
    const char* names[] = {"QRDBText2", "QRDBText7", "QRDBText3", "QRDBText4", "QRDBText1"};
    const PlacedText lines[][5] = {
        {{"QRDBText2", "00042", 21.11, first, 4.23, R, kDetailFont, false},
         {"QRDBText7", "Jo\xE3o da Silva", 22.96, first, 4.23, L, kDetailFont, false},
         {"QRDBText3", "S\xE3o Paulo", 89.11, first, 4.23, L, kDetailFont, false},
         {"QRDBText4", "12,35", 154.73, first, 4.23, R, kDetailFont, false},
         {"QRDBText1", "DN", 171.66, first, 4.23, L, kDetailFont, false}},
        {{"QRDBText2", "1234567", 21.11, second, 4.23, R, kDetailFont, false},
         {"QRDBText7", "Maria", 22.96, second, 4.23, L, kDetailFont, false},
         {"QRDBText3", "Campinas", 89.11, second, 4.23, L, kDetailFont, false},
         {"QRDBText4", "1500,50", 154.73, second, 4.23, R, kDetailFont, false},
         {"QRDBText1", "CH", 171.66, second, 4.23, L, kDetailFont, false}},
    };
    // The column index c selects both the component name and the expected text, so names and each
    // row of lines must keep the same order.
    for (std::size_t c = 0; c < 5; ++c) {
        // Each field occurs once for each delivery, so only would throw here. Painting order puts
        // the first delivery's item first.
        const std::vector<const PreparedItem*> items = itemsNamed(page, names[c]);
        // Must be an ASSERT: the loop below indexes two items.
        ASSERT_EQ(items.size(), 2u) << names[c];
        for (std::size_t line = 0; line < 2; ++line) {
            SCOPED_TRACE(names[c]);
            const PlacedText& expected = lines[line][c];
            EXPECT_EQ(items[line]->text, expected.text);
            EXPECT_NEAR(items[line]->anchor, expected.anchor, 1e-9);
            EXPECT_NEAR(items[line]->y, expected.top, 1e-9);
            EXPECT_EQ(items[line]->font, expected.font);
            EXPECT_EQ(items[line]->alignment, expected.alignment);
            EXPECT_FALSE(items[line]->opaque);
        }
    }
    // The order number is not printed; nothing stands under "Pagto" and "Devolução".
    for (const PreparedItem& item : page.items) {
        EXPECT_NE(item.text, "1001");
        // The range from 20 to 40 mm takes in both detail lines, at 22.17 and 28.78. A field there
        // has to end by 156.58, where "Pagto" starts, or begin at 170.07, where "Tipo" starts, or
        // be empty. The value column ends at 154.73 and the type starts at 171.66, so both pass.
        if (item.y > 20 && item.y < 40 && item.name.rfind("QRDBText", 0) == 0) {
            EXPECT_TRUE(item.x + item.width <= 156.58 || item.x >= 170.07 || item.text.empty())
                << item.name;
        }
    }
}

TEST(RelatorioBands, SummaryAtDesignedPlaces)
{
    vek::ReportDefinition definition = vek::relatorioDefinition();
    // The totals are plain captions, not sums taken from the rows: kSample holds no value of 7,00,
    // yet that text is expected on the page. Both arrays run in the same order.
    const char* totals[] = {"QRLabel9", "QRLabel18", "QRLabel19", "QRLabel20", "QRLabel21"};
    const char* texts[] = {"1.500,50", "12,35", "0,00", "7,00", "1.519,85"};
    for (int i = 0; i < 5; ++i)
        definition.component(totals[i])->caption = texts[i];
    const PreparedPage page = build(kSample, definition).pages.at(0);

    // Below the header and two details: 10 + 11.11 + 13.22 = 34.33. The expected tops in the
    // summary are offsets from here, so "SOMA TOTAL" lies at 34.33 + 23.81 = 58.14.
    const double band = 10 + 11.11 + 2 * 6.61;
    // One page header, two details and the summary, which is therefore at index 3.
    ASSERT_EQ(page.bands.size(), 4u);
    EXPECT_EQ(page.bands[3].name, "QRBand4");
    EXPECT_NEAR(page.bands[3].top, band, 1e-9);

    constexpr auto L = ReportAlignment::Left;
    constexpr auto R = ReportAlignment::Right;
    const PlacedText summary[] = {
        {"QRLabel11", "T O T A I S", 98.90, band + 0.53, 4.23, L, kTotalsFont, false},
        {"QRLabel10", "MOTORISTA : _______________________________", 11.32, band + 3.97, 4.23, L,
         kCaptionFont, false},
        {"QRLabel13", "DINHEIRO ", 107.63, band + 4.50, 4.23, L, kCaptionFont, false},
        {"QRLabel9", "1.500,50", 153.93, band + 4.50, 4.50, R, kReportFont, true},
        {"QRLabel14", "CHEQUE", 107.63, band + 9.26, 4.23, L, kCaptionFont, false},
        {"QRLabel18", "12,35", 153.93, band + 9.26, 4.50, R, kReportFont, true},
        {"QRLabel22", " DEVOLU\xC7\xD5" "ES ", 162.66, band + 9.00, 4.23, L, kCaptionFont, true},
        {"QRLabel12", "ROTA/VENDEDOR:____________________________", 11.32, band + 11.91, 4.23, L,
         kCaptionFont, false},
        {"QRLabel15", "DUPLICATA", 107.63, band + 14.02, 4.23, L, kCaptionFont, false},
        {"QRLabel19", "0,00", 153.93, band + 14.29, 4.50, R, kReportFont, true},
        {"QRLabel16", "PROMISS\xD3RIA", 107.63, band + 18.79, 4.23, L, kCaptionFont, false},
        {"QRLabel20", "7,00", 153.93, band + 19.31, 4.50, R, kReportFont, true},
        {"QRSysData2", "Emitido : 22/12/2026", 10, band + 21.70, 4.76, L, kReportFont, true},
        {"QRLabel17", "SOMA TOTAL", 107.63, band + 23.81, 4.23, L, kCaptionFont, false},
        {"QRLabel21", "1.519,85", 153.93, band + 24.34, 4.50, R, kReportFont, true},
    };
    for (const PlacedText& expected : summary)
        expectPlaced(page, expected);

    // The box is painted first; its caption, opaque, lies across the box's top edge.
    const PreparedItem& box = only(page, "QRShape1");
    EXPECT_EQ(box.kind, PreparedItem::Kind::Rectangle);
    EXPECT_NEAR(box.x, 160.28, 1e-9);
    EXPECT_NEAR(box.y, band + 10.58, 1e-9);
    EXPECT_NEAR(box.width, 42.60, 1e-9);
    EXPECT_NEAR(box.height, 12.96, 1e-9);
    EXPECT_EQ(box.penColor, 0x000000u);
    EXPECT_TRUE(box.filled);
    EXPECT_EQ(box.brushColor, 0xFFFFFFu);
    const PreparedItem& caption = only(page, "QRLabel22");
    // Both references point into the same page.items, so comparing addresses compares painting
    // order. If the filled box came later, it would cover the lower part of its caption.
    EXPECT_LT(&box, &caption);
    // The caption reaches from 9.00 to 13.23 mm into the band and the box starts at 10.58, so the
    // caption has to be opaque to interrupt the box's edge.
    EXPECT_LT(caption.y, box.y);
    EXPECT_GT(caption.y + caption.height, box.y);
    EXPECT_GT(caption.x, box.x);
    EXPECT_LT(caption.x + caption.width, box.x + box.width);
}

// The five totals share one caption, "QRLabel9", in the definition as delivered. A caller that
// does not set them gets that text printed.
TEST(RelatorioBands, DesignTimeTotalsUntilTheCallerSetsThem)
{
    const PreparedPage page = build({}).pages.at(0);
    for (const char* name : {"QRLabel9", "QRLabel18", "QRLabel19", "QRLabel20", "QRLabel21"})
        EXPECT_EQ(only(page, name).text, "QRLabel9");
}

TEST(RelatorioBands, TotalsGoToTheirLabels)
{
    vek::ReportDefinition definition = vek::relatorioDefinition();
    // Five different texts, so that two swapped labels would show. The order follows the captions
    // beside the labels in the summary: DINHEIRO, CHEQUE, DUPLICATA, PROMISSÓRIA and SOMA TOTAL.
    vek::setRelatorioTotals(definition, {"1,00", "2,00", "3,00", "4,00", "10,00"});
    const PreparedPage page = build({}, std::move(definition)).pages.at(0);
    EXPECT_EQ(only(page, "QRLabel9").text, "1,00");
    EXPECT_EQ(only(page, "QRLabel18").text, "2,00");
    EXPECT_EQ(only(page, "QRLabel19").text, "3,00");
    EXPECT_EQ(only(page, "QRLabel20").text, "4,00");
    EXPECT_EQ(only(page, "QRLabel21").text, "10,00");
}

// With no deliveries the page still gets one detail line. Its masked numbers print as zero and its
// texts as empty, and only confirms that there is just one such line.
TEST(RelatorioBands, EmptyListPrintsOneEmptyLine)
{
    const vek::PreparedReport report = build({});
    ASSERT_EQ(report.pages.size(), 1u);
    const PreparedPage& page = report.pages[0];
    EXPECT_EQ(only(page, "QRDBText2").text, "00000");
    EXPECT_EQ(only(page, "QRDBText4").text, "0,00");
    EXPECT_EQ(only(page, "QRDBText7").text, "");
    EXPECT_EQ(only(page, "QRDBText3").text, "");
    EXPECT_EQ(only(page, "QRDBText1").text, "");
}

TEST(RelatorioBands, LongListRepeatsHeaderAndMovesSummaryWhole)
{
    // 37 lines fill a page; 34 more leave too little room for the summary on page two.
    std::vector<Delivery> rows;
    for (int i = 1; i <= 71; ++i)
        rows.push_back(Delivery{i, "Cliente", "Cidade", 1.0 * i, "DP", i});
    const vek::PreparedReport report = build(rows);
    ASSERT_EQ(report.pages.size(), 3u);
    std::vector<int> details;
    int summaries = 0;
    for (const PreparedPage& page : report.pages) {
        ASSERT_FALSE(page.bands.empty());
        EXPECT_EQ(page.bands.front().name, "QRBand1");
        EXPECT_DOUBLE_EQ(page.bands.front().top, 10);
        int onPage = 0;
        for (const vek::PlacedBand& placed : page.bands) {
            // The comparison yields a bool, which counts as 0 or 1.
            onPage += placed.name == "QRBand2";
            summaries += placed.name == "QRBand4";
            // The lower limit is paper length less bottom margin, 269.4. The small allowance
            // absorbs rounding in the summed band heights.
            EXPECT_LE(placed.top + placed.height, 279.4 - 10 + 1e-9);
        }
        details.push_back(onPage);
    }
    // The last page has no detail at all: the summary moves there as a whole and is not split.
    EXPECT_EQ(details, (std::vector<int>{37, 34, 0}));
    EXPECT_EQ(summaries, 1);
    ASSERT_EQ(report.pages[2].bands.size(), 2u);
    // On its own page the summary follows directly below the repeated header.
    EXPECT_NEAR(report.pages[2].bands[1].top, 10 + 11.11, 1e-9);
    EXPECT_EQ(report.title, "Rela\xE7\xE3o por Cidade");
}

} // namespace
