/*
 * Pins down how numbers and dates turn into text, and how text turns back into numbers, under
 * Brazilian and United States settings. Most cases are rows of constant tables that parameterised
 * tests walk through, so a new case is usually a new row. The float tables serve twice: once under
 * the normal C locale and again in a test that changes the process-wide locale and then restores
 * it. Parsing is checked for its result as well as for its failures, which either throw with an
 * exact message or return false and leave the output variable alone.
 */
#include "platform/core/text/DateTimeConversions.h"
#include "platform/core/text/NumberConversions.h"

#include "platform/core/text/RegionalSettings.h"
#include "support/CLocale.h"
#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace {

using vek::RegionalSettings;

// Settings are passed explicitly to the calls that depend on them, so the expected texts do not
// depend on the machine's own regional setup.
const RegionalSettings kBrazil = RegionalSettings::portugueseBrazil();
const RegionalSettings kUnitedStates = RegionalSettings::englishUnitedStates();

struct FloatCase
{
    const char* name;
    const char* pattern;
    double value;
    // Expected text with a decimal comma and dots between groups; the next field holds the same
    // number with the two signs swapped.
    const char* brazil;
    const char* unitedStates;
};

// The rounding rows expect decimal rounding, not binary. The double written 1.005 lies slightly
// below 1.005, so rounding its exact value would give 1.00; taken to fifteen digits first it is
// 1.00500000000000 and gives 1.01. A sign is dropped when nothing but zeros remain, as with
// -0.004. The section is also chosen after rounding: 0.001 becomes 0.00 and so takes the third
// section, "zero". A single comma in the pattern turns on grouping by three for the whole number,
// however many placeholders there are.
const FloatCase kFloats[] = {
    {"TotalGrouped", "##,##0.00", 1500.5, "1.500,50", "1,500.50"},
    {"TotalMillions", "##,##0.00", -1234567.891, "-1.234.567,89", "-1,234,567.89"},
    {"TotalZero", "##,##0.00", 0, "0,00", "0.00"},
    {"TotalBelowOne", "##,##0.00", 0.5, "0,50", "0.50"},
    {"TotalRoundsHalfUp", "##,##0.00", 0.005, "0,01", "0.01"},
    {"TotalRoundsOnFifteenDigits", "##,##0.00", 1.005, "1,01", "1.01"},
    {"TotalRoundsHalfAwayFromZero", "##,##0.00", -2.675, "-2,68", "-2.68"},
    {"TotalCarryGrowsGroup", "##,##0.00", 999999.999, "1.000.000,00", "1,000,000.00"},
    {"TotalNegativeRoundsToZero", "##,##0.00", -0.004, "0,00", "0.00"},
    {"TotalThreeDigits", "##,##0.00", 999, "999,00", "999.00"},
    {"TotalSixDigitsBeyondPlaceholders", "##,##0.00", 123456789012.0, "123.456.789.012,00",
     "123,456,789,012.00"},
    {"ValueNoGrouping", "0.00", 1234.5, "1234,50", "1234.50"},
    {"ValueThreeDecimals", "0.00", 12.345, "12,35", "12.35"},
    {"ValueNegative", "0.00", -0.5, "-0,50", "-0.50"},
    {"SqlFourDecimals", "0.0000", 1234.5, "1234,5000", "1234.5000"},
    {"SqlNeverSet", "0.0000", 0, "0,0000", "0.0000"},
    {"SqlSmall", "0.0000", 0.00005, "0,0001", "0.0001"},
    {"CodePadded", "00000", 42, "00042", "00042"},
    {"CodeWider", "00000", 1234567, "1234567", "1234567"},
    {"CodeZero", "00000", 0, "00000", "00000"},
    {"CodeNegative", "00000", -42, "-00042", "-00042"},
    {"CodeRounds", "00000", 41.5, "00042", "00042"},
    {"LongTotal", "#,###,###,##0.00", 1234567890.5, "1.234.567.890,50", "1,234,567,890.50"},
    {"LongTotalSmall", "#,###,###,##0.00", 7.1, "7,10", "7.10"},
    {"OptionalDecimals", "0.##", 1.0, "1", "1"},
    {"OptionalDecimalsKept", "0.##", 1.25, "1,25", "1.25"},
    {"NoIntegerDigit", "#.00", 0.25, ",25", ".25"},
    {"Sections", "0.00;(0.00);'zero'", -3.5, "(3,50)", "(3.50)"},
    {"ZeroSection", "0.00;(0.00);'zero'", 0.001, "zero", "zero"},
    {"QuotedLiteral", "'R$ '#,##0.00", 1500, "R$ 1.500,00", "R$ 1,500.00"},
};

// The empty fixture ties the suite to its row type; the tables with other row types need fixtures
// of their own.
class FormatFloatTable : public ::testing::TestWithParam<FloatCase>
{
};

TEST_P(FormatFloatTable, UnderBothSettings)
{
    const FloatCase& row = GetParam();
    EXPECT_EQ(vek::formatFloat(row.pattern, row.value, kBrazil), row.brazil);
    EXPECT_EQ(vek::formatFloat(row.pattern, row.value, kUnitedStates), row.unitedStates);
}

// GoogleTest wants the generated names unique within a suite and made of letters, digits and
// underscores, which the row names must respect.
INSTANTIATE_TEST_SUITE_P(Table, FormatFloatTable, ::testing::ValuesIn(kFloats), vek::test::byName);

struct GeneralCase
{
    const char* name;
    double value;
    const char* brazil;
    const char* unitedStates;
};

// Fifteen significant digits are kept: 0.1 + 0.2 is stored as about 0.30000000000000004 and must
// print as 0.3. The small rows bracket the change to scientific form, with 0.0001 still fixed and
// 0.000015 not. The exponent carries neither a plus sign nor leading zeros.
const GeneralCase kGeneral[] = {
    {"Zero", 0, "0", "0"},
    {"Whole", 1234, "1234", "1234"},
    {"Fraction", 1234.5, "1234,5", "1234.5"},
    {"Negative", -0.25, "-0,25", "-0.25"},
    {"FifteenDigits", 0.1 + 0.2, "0,3", "0.3"},
    {"SmallFixed", 0.0001, "0,0001", "0.0001"},
    {"SmallScientific", 0.000015, "1,5E-5", "1.5E-5"},
    {"LargeFixed", 999999999999999.0, "999999999999999", "999999999999999"},
    {"LargeScientific", 1e20, "1E20", "1E20"},
};

class FloatToStrTable : public ::testing::TestWithParam<GeneralCase>
{
};

TEST_P(FloatToStrTable, UnderBothSettings)
{
    const GeneralCase& row = GetParam();
    EXPECT_EQ(vek::floatToStr(row.value, kBrazil), row.brazil);
    EXPECT_EQ(vek::floatToStr(row.value, kUnitedStates), row.unitedStates);
}

INSTANTIATE_TEST_SUITE_P(Table, FloatToStrTable, ::testing::ValuesIn(kGeneral), vek::test::byName);

// The C library's locale set as a Qt application sets it, to one whose decimal point takes two
// bytes (Pashto's U+066B): the number texts stay those of the regional settings.
TEST(NumberTexts, IgnoreTheCLibrarysLocale)
{
    // Which locales are installed depends on the machine, so failing to set one skips the test
    // instead of failing it.
    if (!vek::test::setLocaleWithLongDecimalPoint())
        GTEST_SKIP() << "no locale with a decimal point of more than one byte can be set here";
    const char* point = std::localeconv()->decimal_point;
    // Guards the point of the test: under a locale with a one-byte decimal point the loops below
    // could pass without exercising the long one.
    ASSERT_GT(std::strlen(point), 1u) << "the locale's decimal point is one byte";
    // Plain loops run inside one test, so the row name is added to the message to tell which row
    // failed.
    for (const FloatCase& row : kFloats) {
        EXPECT_EQ(vek::formatFloat(row.pattern, row.value, kBrazil), row.brazil) << row.name;
        EXPECT_EQ(vek::formatFloat(row.pattern, row.value, kUnitedStates), row.unitedStates)
            << row.name;
    }
    for (const GeneralCase& row : kGeneral) {
        EXPECT_EQ(vek::floatToStr(row.value, kBrazil), row.brazil) << row.name;
        EXPECT_EQ(vek::floatToStr(row.value, kUnitedStates), row.unitedStates) << row.name;
    }
    // 1500.5 is exact in binary, so the long double argument must give the same text as the double
    // in the TotalGrouped row.
    EXPECT_EQ(vek::formatFloat("##,##0.00", 1500.5L, kBrazil), "1.500,50");
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, "C");
}

struct IntegerCase
{
    const char* name;
    const char* text;
    bool valid;
    // Read only when valid is true; the failing rows hold 0 as a filler.
    std::int32_t value;
};

// The limits are tested from both sides: 2147483647 passes and 2147483648 fails, -2147483648
// passes and -2147483649 fails. Leading zeros and a single sign are accepted, while blanks, a
// decimal point and the $ prefix for hexadecimal are refused.
const IntegerCase kIntegers[] = {
    {"Plain", "123", true, 123},
    {"LeadingZeros", "000123", true, 123},
    {"Negative", "-45", true, -45},
    {"Plus", "+7", true, 7},
    {"Largest", "2147483647", true, 2147483647},
    {"Smallest", "-2147483648", true, std::numeric_limits<std::int32_t>::min()},
    {"TooLarge", "2147483648", false, 0},
    {"TooSmall", "-2147483649", false, 0},
    {"Empty", "", false, 0},
    {"SignOnly", "-", false, 0},
    {"Blank", " 12", false, 0},
    {"Letters", "12a", false, 0},
    {"Decimal", "1.5", false, 0},
    {"Hex", "$1F", false, 0},
    {"DoubleSign", "--1", false, 0},
};

class StrToIntTable : public ::testing::TestWithParam<IntegerCase>
{
};

TEST_P(StrToIntTable, ConvertsOrFails)
{
    const IntegerCase& row = GetParam();
    if (row.valid) {
        EXPECT_EQ(vek::strToInt(row.text), row.value);
    } else {
        // The message must quote the input unchanged, so for " 12" the blank appears inside the
        // quotes.
        EXPECT_THROW_KIND(vek::strToInt(row.text), vek::EConvertError,
                          std::string("'") + row.text + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StrToIntTable, ::testing::ValuesIn(kIntegers), vek::test::byName);

TEST(StrToFloat, ReadsTheRegionalSeparator)
{
    EXPECT_DOUBLE_EQ(vek::strToFloat("1234,5", kBrazil), 1234.5);
    // Blanks around a float are accepted, unlike the blank before an integer in the table above.
    EXPECT_DOUBLE_EQ(vek::strToFloat(" -0.25 ", kUnitedStates), -0.25);
    EXPECT_DOUBLE_EQ(vek::strToFloat("1,5E3", kBrazil), 1500);
    // Group separators are refused on input, so text written by formatFloat with grouping cannot
    // be read back by strToFloat.
    EXPECT_THROW_KIND(vek::strToFloat("1.234,5", kBrazil), vek::EConvertError,
                      "'1.234,5' is not a valid floating point value");
    EXPECT_THROW_KIND(vek::strToFloat("", kBrazil), vek::EConvertError,
                      "'' is not a valid floating point value");
}

TEST(StrToFloat, ReadsIntoExtendedPrecision)
{
    long double value = 0;
    ASSERT_TRUE(vek::tryStrToFloat("+12,34", kBrazil, value));
    // Compared exactly: where long double is wider than double, a value that passed through double
    // on the way would differ from 12.34L.
    EXPECT_EQ(value, 12.34L);
    ASSERT_TRUE(vek::tryStrToFloat("-0.1", kUnitedStates, value));
    EXPECT_EQ(value, -0.1L);
    // A recognisable value set before the failing calls, which shows afterwards that neither of
    // them wrote to the output.
    value = 5;
    EXPECT_FALSE(vek::tryStrToFloat("12.34", kBrazil, value));
    EXPECT_FALSE(vek::tryStrToFloat("1e99999", kUnitedStates, value));
    EXPECT_EQ(value, 5);
}

// Each text reads as the nearest long double, as the compiler reads the same literal: the values
// the typed edit keeps (MinGW-w64's from_chars for long double gets several of them wrong).
struct LongDoubleCase
{
    std::string name;
    std::string text;
    // Must not be null, since the test dereferences it; the rows point at the two constants
    // defined at the top.
    const RegionalSettings* settings;
    long double expected;
};

// The zero row has an exponent too large for a 64-bit integer, yet it must read as 0 because its
// digits are zero; the same exponent after a 1 is a failure in the test further down. With a
// 64-bit significand 1e27 is the last exact power of ten, so 1e40 has to be rounded correctly.
const LongDoubleCase kLongDoubles[] = {
    {"NinetyNineHundredths", "0.99", &kUnitedStates, 0.99L},
    {"FourPointOne", "4,1", &kBrazil, 4.1L},
    {"ThreeDecimals", "123456.789", &kUnitedStates, 123456.789L},
    {"Negative", "-0,1", &kBrazil, -0.1L},
    {"ExponentAndFraction", "1.25e-3", &kUnitedStates, 1.25e-3L},
    {"LongFraction", "0,333333333333333333333", &kBrazil, 0.333333333333333333333L},
    {"NoIntegerPart", ",5", &kBrazil, 0.5L},
    {"NoFraction", "7.", &kUnitedStates, 7.0L},
    {"ZeroWithHugeExponent", "0e99999999999999999999", &kUnitedStates, 0.0L},
    {"TenToTheFortieth", "1e40", &kUnitedStates, 1e40L},
};

class LongDoubleTable : public ::testing::TestWithParam<LongDoubleCase>
{
};

TEST_P(LongDoubleTable, ReadsTheNearestValue)
{
    long double value = 0;
    // Stops here on failure, because the comparison below would then only look at the initial 0.
    ASSERT_TRUE(vek::tryStrToFloat(GetParam().text, *GetParam().settings, value));
    EXPECT_EQ(value, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LongDoubleTable, ::testing::ValuesIn(kLongDoubles),
                         vek::test::byName);

TEST(StrToFloat, ExtendedPrecisionOutOfRangeFails)
{
    long double value = 5;
    EXPECT_FALSE(vek::tryStrToFloat("1e99999999999999999999", kUnitedStates, value));
    EXPECT_FALSE(vek::tryStrToFloat("-1e99999", kUnitedStates, value));
    // A value too small to represent is a failure too, not a silent zero.
    EXPECT_FALSE(vek::tryStrToFloat("1e-99999", kUnitedStates, value));
    EXPECT_FALSE(vek::tryStrToFloat("1e", kUnitedStates, value));
    EXPECT_FALSE(vek::tryStrToFloat("1,5", kUnitedStates, value));
    EXPECT_EQ(value, 5);
}

struct DateFormatCase
{
    const char* name;
    const char* format;
    vek::TDateTime value;
    const char* brazil;
    const char* unitedStates;
};

// A date is a count of days and a time is a fraction of a day, so adding them gives a moment:
// 14:30:05 is 52205 of 86400 seconds, about 0.604. They are defined before the table because its
// rows copy their values during initialisation, which runs from top to bottom.
const double kMarch15 = vek::encodeDate(2024, 3, 15);
const double kAfternoon = vek::encodeTime(14, 30, 5, 0);
const double kMorning = vek::encodeTime(9, 5, 0, 7);

// The same letters can mean different things: mm is minutes after hh but the month elsewhere.
// Format c leaves out the time at midnight, and an am/pm marker turns 14 into 2. Month names are
// expected in Windows-1252, where \xE7 is the c with cedilla.
const DateFormatCase kDateFormats[] = {
    {"CDateOnlyAtMidnight", "c", kMarch15, "15/03/2024", "3/15/2024"},
    {"CWithTime", "c", kMarch15 + kAfternoon, "15/03/2024 14:30:05", "3/15/2024 2:30:05 PM"},
    {"CMorning", "c", kMarch15 + kMorning, "15/03/2024 09:05:00", "3/15/2024 9:05:00 AM"},
    {"ShortDateOfDayZero", "ddddd", 0, "30/12/1899", "12/30/1899"},
    {"MinutesAfterHours", "hh:mm", kAfternoon, "14:30", "14:30"},
    {"MonthsOtherwise", "mm/yy", kMarch15, "03/24", "03/24"},
    {"Names", "dddd, d 'de' mmmm", kMarch15, "sexta-feira, 15 de mar\xE7o", "Friday, 15 de March"},
    {"ShortNames", "ddd mmm", kMarch15, "sex mar", "Fri Mar"},
    {"Milliseconds", "nn:ss.zzz", kMorning, "05:00.007", "05:00.007"},
    {"LowerAmPm", "h am/pm", kAfternoon, "2 pm", "2 pm"},
    {"SingleLetterAmPm", "h a/p", kMorning, "9 a", "9 a"},
    {"LongTime", "tt", kAfternoon, "14:30:05", "2:30:05 PM"},
    {"ShortTime", "t", kAfternoon, "14:30", "2:30 PM"},
};

class FormatDateTimeTable : public ::testing::TestWithParam<DateFormatCase>
{
};

TEST_P(FormatDateTimeTable, UnderBothSettings)
{
    const DateFormatCase& row = GetParam();
    EXPECT_EQ(vek::formatDateTime(row.format, row.value, kBrazil), row.brazil);
    EXPECT_EQ(vek::formatDateTime(row.format, row.value, kUnitedStates), row.unitedStates);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatDateTimeTable, ::testing::ValuesIn(kDateFormats),
                         vek::test::byName);

TEST(FormatDateTime, OtherSeparatorsReplaceSlashAndColon)
{
    // A copy is changed, so the shared Brazilian settings stay intact for the other tests. The
    // slash and colon in the date and time patterns stand for these separators and are not literal
    // characters.
    RegionalSettings settings = kBrazil;
    settings.dateSeparator = '-';
    settings.timeSeparator = '.';
    EXPECT_EQ(vek::dateTimeToStr(kMarch15 + kAfternoon, settings), "15-03-2024 14.30.05");
    EXPECT_EQ(vek::dateToStr(kMarch15, settings), "15-03-2024");
}

} // namespace
