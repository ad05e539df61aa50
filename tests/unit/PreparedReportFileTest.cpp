#include "platform/core/report/PreparedReportFile.h"

#include "platform/core/report/ReportEngine.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "report/RelatorioBands.h"
#include "support/DeliveryListCursor.h"
#include "support/ExpectThrowKind.h"
#include "support/FixedWidthMeasurer.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using vek::test::Delivery;

// Built from fixed rows, a fixed-width measurer, named regional settings and a set date, so the
// saved text is the same on each run. The search texts in the table of broken files depend on
// that: a change here can make them miss.
vek::PreparedReport sampleReport()
{
    // The first name holds a tab, a backslash, a line feed and a carriage return, which would
    // break a format of tab-separated lines unless they are escaped. The city has a byte outside
    // ASCII.
    const std::vector<Delivery> rows = {
        {42, "Tab\there\\and\nline\r", "S\xE3o Paulo", 12.345, "DN", 1},
        {7, "Maria", "Campinas", 0.1, "PR", 2},
    };
    vek::test::DeliveryListCursor cursor(rows);
    const vek::test::FixedWidthMeasurer measurer;
    vek::ReportDefinition definition = vek::relatorioDefinition();
    // Landscape swaps the sides of the page: the page record has 279.4 before 215.9, while the
    // paper record keeps 215.9 first.
    definition.page.orientation = vek::ReportOrientation::Landscape;
    definition.page.printer.copies = 3;
    const vek::ReportEngine engine(definition, measurer, vek::RegionalSettings::portugueseBrazil(),
                                   vek::encodeDate(2026, 12, 22));
    return engine.buildReport(cursor);
}

TEST(PreparedReportFile, SavedReportLoadsBackExactly)
{
    const vek::PreparedReport report = sampleReport();
    std::stringstream file;
    vek::savePreparedReport(report, file);
    const vek::PreparedReport loaded = vek::loadPreparedReport(file);
    EXPECT_EQ(loaded.title, report.title);
    EXPECT_EQ(loaded.page.orientation, vek::ReportOrientation::Landscape);
    EXPECT_EQ(loaded.page.printer.copies, 3);
    EXPECT_EQ(loaded.page.font, report.page.font);
    EXPECT_EQ(loaded.page.paperName, "Letter");
    // Compares pages and their items as a whole, numbers included, so the written digits must give
    // back the same values.
    EXPECT_EQ(loaded.pages, report.pages);
}

struct BrokenCase
{
    const char* name;
    // Text to look for in the saved report, with the tabs or line breaks around it so that it hits
    // the intended field.
    const char* find;
    const char* replace;
    const char* message;
};

constexpr const char* kNotAReport = "The file is not a saved report";

// Each row damages one place. Breaks in the format itself give the bare message; a number that
// parses but is out of range adds the name of the field. In BadEscape the file holds a backslash
// and a letter, and \q is no known escape. Truncated removes the closing "end" line, the only sign
// that the report is complete.
const BrokenCase kBroken[] = {
    {"WrongHeader", "VEK-PREPARED-REPORT", "SOMETHING-ELSE", kNotAReport},
    {"NumberNotANumber", "\t215.9\t", "\tabc\t", kNotAReport},
    {"UnknownItemKind", "\nI\t0\t", "\nI\t9\t", kNotAReport},
    {"BadEscape", "Tab\\there", "Tab\\qhere", kNotAReport},
    {"MissingField", "\tDN\t0\t", "\tDN\t", kNotAReport},
    {"ColourOutOfRange", "\t8404992\n", "\t99999999\n", kNotAReport},
    {"Truncated", "\nend", "", kNotAReport},
    // Sizes no page can have, which the preview would otherwise render as they stand.
    {"PaperWidthNan", "Letter\t215.9\t", "Letter\tnan\t",
     "The file is not a saved report: paper width out of range"},
    {"PaperLengthInfinite", "\t279.4\t1\t", "\tinf\t1\t",
     "The file is not a saved report: paper length out of range"},
    {"PaperWidthHuge", "Letter\t215.9\t", "Letter\t1e300\t",
     "The file is not a saved report: paper width out of range"},
    {"PaperWidthNegative", "Letter\t215.9\t", "Letter\t-215.9\t",
     "The file is not a saved report: paper width out of range"},
    {"MarginNan", "\t1\t10\t", "\t1\tnan\t",
     "The file is not a saved report: top margin out of range"},
    {"PageHeightHuge", "\nP\t1\t279.4\t215.9\t", "\nP\t1\t279.4\t1e9\t",
     "The file is not a saved report: page height out of range"},
    {"PageWidthZero", "\nP\t1\t279.4\t", "\nP\t1\t0\t",
     "The file is not a saved report: page width out of range"},
    {"FontSizeInfinite", "\nfont\tArial\t10\t", "\nfont\tArial\tinf\t",
     "The file is not a saved report: font size out of range"},
};

class BrokenReportFileTable : public ::testing::TestWithParam<BrokenCase>
{
};

TEST_P(BrokenReportFileTable, IsRefused)
{
    std::stringstream saved;
    vek::savePreparedReport(sampleReport(), saved);
    std::string text = saved.str();
    const std::size_t at = text.find(GetParam().find);
    // Without this check a text that is no longer found would leave the report intact, and the
    // cause of the failure would be hard to see.
    ASSERT_NE(at, std::string::npos);
    // Replaces the first occurrence only; the rest of the file stays valid, so the refusal is due
    // to this one change.
    text.replace(at, std::string(GetParam().find).size(), GetParam().replace);
    std::istringstream file(text);
    EXPECT_THROW_KIND(vek::loadPreparedReport(file), vek::Exception, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenReportFileTable, ::testing::ValuesIn(kBroken),
                         vek::test::byName);

struct ItemValueCase
{
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*spoil)(vek::PreparedItem&);
    const char* message;
};

// These values are set in memory and travel through the writer, unlike the textual damage above.
// NaN needs its own cases because each comparison with it is false, so a check written as "below
// minimum or above maximum" would let it pass.
const ItemValueCase kItemValues[] = {
    {"XNan", [](vek::PreparedItem& item) { item.x = std::nan(""); },
     "The file is not a saved report: item position out of range"},
    {"YInfinite", [](vek::PreparedItem& item) { item.y = HUGE_VAL; },
     "The file is not a saved report: item position out of range"},
    {"WidthHuge", [](vek::PreparedItem& item) { item.width = 1e300; },
     "The file is not a saved report: item size out of range"},
    {"AnchorNan", [](vek::PreparedItem& item) { item.anchor = std::nan(""); },
     "The file is not a saved report: item position out of range"},
    {"PenWidthHuge", [](vek::PreparedItem& item) { item.penWidth = 1e9; },
     "The file is not a saved report: pen width out of range"},
    {"FontSizeZero", [](vek::PreparedItem& item) { item.font.pointSize = 0; },
     "The file is not a saved report: font size out of range"},
};

class ItemValueTable : public ::testing::TestWithParam<ItemValueCase>
{
};

// Values the writer puts down as they stand ("nan", "inf", 1e+300) and the reader refuses.
TEST_P(ItemValueTable, OutsideWhatAPageHoldsIsRefused)
{
    vek::PreparedReport report = sampleReport();
    // Spoils the second item of the first page; at() throws if the sample should ever have fewer
    // items.
    GetParam().spoil(report.pages.at(0).items.at(1));
    std::stringstream saved;
    vek::savePreparedReport(report, saved);
    EXPECT_THROW_KIND(vek::loadPreparedReport(saved), vek::Exception, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, ItemValueTable, ::testing::ValuesIn(kItemValues),
                         vek::test::byName);

TEST(PreparedReportFile, MissingFileIsReported)
{
    // The folder doesn't exist, so both reading and writing fail on opening, and each message
    // names the path.
    EXPECT_THROW_KIND(vek::loadPreparedReportFile("/nonexistent/report.qrp"), vek::Exception,
                      "Cannot read the file '/nonexistent/report.qrp'");
    EXPECT_THROW_KIND(vek::savePreparedReportFile(sampleReport(), "/nonexistent/report.qrp"),
                      vek::Exception, "Cannot write the file '/nonexistent/report.qrp'");
}

} // namespace
