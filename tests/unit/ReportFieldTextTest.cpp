/*
 * Tests how reportFieldText turns one field value and its display mask into the text that is
 * printed. A table covers numbers, strings, dates and absent values under Brazilian settings, and
 * a separate test shows that the decimal separator comes from the settings and not from the mask.
 */
#include "platform/core/report/ReportFieldText.h"

#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vek::ReportValue;
using Kind = vek::ReportValue::Kind;

// One value with its mask, where an empty mask means the field has none, and the text expected
// under Brazilian settings.
struct FieldCase
{
    const char* name;
    ReportValue value;
    const char* mask;
    const char* brazil;
};

// An absent value can still carry its kind, and the kind decides the text under a mask: a number
// prints as zero, a date as nothing. An absent value without a kind is treated as a number there.
// The point in "0.00" stands for the decimal separator, so 1500.5 becomes "1500,50", and no
// thousands separator is added without one in the mask. Infinity and NaN print as nothing, and
// strings ignore a numeric mask.
const FieldCase kFields[] = {
    {"CodePadded", ReportValue::ofInteger(42), "00000", "00042"},
    {"CodeLongerThanMask", ReportValue::ofInteger(1234567), "00000", "1234567"},
    {"CodeAbsentIsZero", ReportValue::nullOf(Kind::Integer), "00000", "00000"},
    {"ValueTwoDecimals", ReportValue::ofFloat(1500.5), "0.00", "1500,50"},
    {"ValueThreeDecimalsRounded", ReportValue::ofFloat(12.345), "0.00", "12,35"},
    {"ValueAbsentIsZero", ReportValue::nullOf(Kind::Float), "0.00", "0,00"},
    {"ValueNoGrouping", ReportValue::ofFloat(1234567.8), "0.00", "1234567,80"},
    {"ValueInfinityPrintsEmpty", ReportValue::ofFloat(std::numeric_limits<double>::infinity()),
     "0.00", ""},
    {"ValueNaNPrintsEmpty", ReportValue::ofFloat(std::numeric_limits<double>::quiet_NaN()), "0.00",
     ""},
    {"UntypedAbsentUnderMaskIsZero", ReportValue::null(), "0.00", "0,00"},
    {"StringIgnoresMask", ReportValue::ofString("Gon\xE7" "alves"), "00000", "Gon\xE7" "alves"},
    {"StringWithoutMask", ReportValue::ofString("DN"), "", "DN"},
    {"StringAbsentEmpty", ReportValue::nullOf(Kind::String), "", ""},
    {"IntegerWithoutMask", ReportValue::ofInteger(-7), "", "-7"},
    {"FloatWithoutMask", ReportValue::ofFloat(2.5), "", "2,5"},
    {"DateWithMask", ReportValue::ofDate(vek::encodeDate(2026, 12, 22)), "dd/mm/yy", "22/12/26"},
    {"DateWithoutMask", ReportValue::ofDate(vek::encodeDate(2026, 12, 22)), "", "22/12/2026"},
    {"DateAbsentUnderMaskEmpty", ReportValue::nullOf(Kind::Date), "dd/mm/yyyy", ""},
};

class ReportFieldTextTable : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(ReportFieldTextTable, FormatsAsPrinted)
{
    const FieldCase& row = GetParam();
    EXPECT_EQ(vek::reportFieldText(row.value, row.mask, vek::RegionalSettings::portugueseBrazil()),
              row.brazil);
}

INSTANTIATE_TEST_SUITE_P(ReportFieldText, ReportFieldTextTable, ::testing::ValuesIn(kFields),
                         vek::test::byName);

// The same mask as in the table, but with a point in the result, because the United States
// settings use one.
TEST(ReportFieldText, DecimalSeparatorFollowsSettings)
{
    EXPECT_EQ(vek::reportFieldText(ReportValue::ofFloat(3.5), "0.00",
                                   vek::RegionalSettings::englishUnitedStates()),
              "3.50");
}

} // namespace
