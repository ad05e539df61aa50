/*
 * Tests the arithmetic behind page breaks: whether a band fits above the bottom margin, whether it
 * opens a new page, and where the usable area of a page begins and ends.
 */
#include "platform/core/report/ReportPagination.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

namespace {

struct FitCase
{
    const char* name;
    double top;
    double height;
    double bottom;
    // True once the page holds more than its header. Only then may a band that does not fit move
    // on, since a fresh page would offer it no more room.
    bool pageHasBody;
    bool fits;
    bool newPage;
};

// A band ending exactly on the margin fits. In the row of decimal sums, top and height add up to
// 269.4 on paper but may differ slightly in binary, so the comparison needs some tolerance. It
// must stay below a hundredth of a millimetre, as 80.01 + 10 against 90 has to fail.
const FitCase kFits[] = {
    {"WellInside", 20, 10, 90, true, true, false},
    {"ExactFit", 80, 10, 90, true, true, false},
    {"ExactFitOfDecimalSums", 10 + 11.11 + 6.61 * 3, 279.4 - 20 - 11.11 - 6.61 * 3, 269.4, true,
     true, false},
    {"OverByAHundredth", 80.01, 10, 90, true, false, true},
    {"OverOnPageWithOnlyHeader", 20, 80, 90, false, false, false},
    {"TallerThanPageOnFreshPage", 10, 500, 90, false, false, false},
};

class BandFitTable : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(BandFitTable, DecidesPlacement)
{
    const FitCase& row = GetParam();
    EXPECT_EQ(vek::bandFits(row.top, row.height, row.bottom), row.fits);
    EXPECT_EQ(vek::startsNewPage(row.top, row.height, row.bottom, row.pageHasBody), row.newPage);
}

INSTANTIATE_TEST_SUITE_P(Table, BandFitTable, ::testing::ValuesIn(kFits), vek::test::byName);

TEST(ReportPagination, ContentAreaFollowsMarginsAndOrientation)
{
    vek::ReportPageSettings page;
    page.topMargin = 12;
    page.bottomMargin = 8;
    EXPECT_DOUBLE_EQ(vek::pageContentTop(page), 12);
    EXPECT_DOUBLE_EQ(vek::pageContentBottom(page), 279.4 - 8);
    // Landscape swaps the paper's sides, so the length becomes 215.9, while the margins stay with
    // their names: the bottom one is still 8.
    page.orientation = vek::ReportOrientation::Landscape;
    EXPECT_DOUBLE_EQ(vek::pageContentBottom(page), 215.9 - 8);
    EXPECT_DOUBLE_EQ(page.printableWidth(), 279.4 - 20);
}

} // namespace
