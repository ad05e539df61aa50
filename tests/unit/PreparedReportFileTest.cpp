#include "platform/core/report/PreparedReportFile.h"

#include "platform/core/report/ReportEngine.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "report/RelatorioBands.h"
#include "support/DeliveryListCursor.h"
#include "support/ExpectThrowKind.h"
#include "support/FixedWidthMeasurer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using vek::test::Delivery;

vek::PreparedReport sampleReport()
{
    const std::vector<Delivery> rows = {
        {42, "Tab\there\\and\nline\r", "S\xE3o Paulo", 12.345, "DN", 1},
        {7, "Maria", "Campinas", 0.1, "PR", 2},
    };
    vek::test::DeliveryListCursor cursor(rows);
    const vek::test::FixedWidthMeasurer measurer;
    vek::ReportDefinition definition = vek::relatorioDefinition();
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
    EXPECT_EQ(loaded.pages, report.pages);
}

struct BrokenCase
{
    const char* name;
    const char* find;
    const char* replace;
};

const BrokenCase kBroken[] = {
    {"WrongHeader", "VEK-PREPARED-REPORT", "SOMETHING-ELSE"},
    {"NumberNotANumber", "\t215.9\t", "\tabc\t"},
    {"UnknownItemKind", "\nI\t0\t", "\nI\t9\t"},
    {"BadEscape", "Tab\\there", "Tab\\qhere"},
    {"MissingField", "\tDN\t0\t", "\tDN\t"},
    {"ColourOutOfRange", "\t8404992\n", "\t99999999\n"},
    {"Truncated", "\nend", ""},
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
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(GetParam().find).size(), GetParam().replace);
    std::istringstream file(text);
    EXPECT_THROW_KIND(vek::loadPreparedReport(file), vek::Exception,
                      "The file is not a saved report");
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenReportFileTable, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreparedReportFile, MissingFileIsReported)
{
    EXPECT_THROW_KIND(vek::loadPreparedReportFile("/nonexistent/report.qrp"), vek::Exception,
                      "Cannot read the file '/nonexistent/report.qrp'");
    EXPECT_THROW_KIND(vek::savePreparedReportFile(sampleReport(), "/nonexistent/report.qrp"),
                      vek::Exception, "Cannot write the file '/nonexistent/report.qrp'");
}

} // namespace
