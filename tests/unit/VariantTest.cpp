/*
 * Table-driven GoogleTest cases pin how a Variant turns into text, a number, a date and exact
 * 64-bit integers, and how query parameters take on a data type. For the Variant and setter cases,
 * a struct describes a row, a constant array holds the rows, an empty fixture class carries the
 * row type, and one TEST_P body runs once per row. Conversions that depend on a locale get their
 * settings passed in, so a row's result rests on its own settings. The plain tests at the end
 * cover the parameter list: lookup by name, order, references and clearing.
 */
#include "platform/core/dataset/Variant.h"

#include "platform/core/dataset/TParams.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/DateTimeConversions.h"
#include "platform/core/text/RegionalSettings.h"
#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

using vek::RegionalSettings;
using vek::Variant;

// The expected texts below show how the two differ: Brazil writes the day first, a decimal comma
// and a 24-hour clock, while the United States writes the month first, a decimal point and AM/PM.
const RegionalSettings kBrazil = RegionalSettings::portugueseBrazil();
const RegionalSettings kUnitedStates = RegionalSettings::englishUnitedStates();

// A date counts whole days and a time is a fraction of a day, so adding them gives one moment.
// Here 14:30 contributes 14.5 / 24, about 0.604.
vek::TDateTime march15At1430()
{
    return vek::encodeDate(2024, 3, 15) + vek::encodeTime(14, 30, 0, 0);
}

struct TextCase
{
    const char* name;
    Variant value;
    const char* brazil;
    const char* unitedStates;
};

// 9007199254740993 is 2^53 + 1, which a double can't hold, so its row fails if whole numbers ever
// pass through one. Floats print with at most fifteen significant digits, currency rounds to four
// decimals (1.23456 gives 1.2346), and a date at midnight prints without its time.
const TextCase kTexts[] = {
    {"Unassigned", Variant(), "", ""},
    {"WholeNumber", Variant(-42), "-42", "-42"},
    {"LargeWholeNumber", Variant(std::int64_t{9007199254740993}), "9007199254740993",
     "9007199254740993"},
    {"Float", Variant(1234.5), "1234,5", "1234.5"},
    {"FloatFifteenDigits", Variant(2.0 / 3.0), "0,666666666666667", "0.666666666666667"},
    {"FloatHuge", Variant(1e20), "1E20", "1E20"},
    {"Currency", Variant::currency(1234.5), "1234,5", "1234.5"},
    {"CurrencySmallest", Variant::currency(0.0001), "0,0001", "0.0001"},
    {"CurrencyWhole", Variant::currency(-2), "-2", "-2"},
    {"CurrencyRounded", Variant::currency(1.23456), "1,2346", "1.2346"},
    {"DateTime", Variant::dateTime(march15At1430()), "15/03/2024 14:30:00", "3/15/2024 2:30:00 PM"},
    {"DateAtMidnight", Variant::dateTime(vek::encodeDate(2024, 3, 15)), "15/03/2024", "3/15/2024"},
    {"True", Variant(true), "True", "True"},
    {"False", Variant(false), "False", "False"},
    {"Text", Variant("O'Brien :x"), "O'Brien :x", "O'Brien :x"},
    {"EmptyText", Variant(""), "", ""},
};

// TEST_P needs a fixture type that names the row type; no shared state is wanted, so the body
// stays empty.
class VariantText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(VariantText, UnderBothSettings)
{
    EXPECT_EQ(GetParam().value.toString(kBrazil), GetParam().brazil);
    EXPECT_EQ(GetParam().value.toString(kUnitedStates), GetParam().unitedStates);
}

// The last argument supplies the name suffix of each case. GoogleTest requires these to be unique
// within the table and made of letters, digits and underscores, which limits what a new row may be
// called.
INSTANTIATE_TEST_SUITE_P(Table, VariantText, ::testing::ValuesIn(kTexts), vek::test::byName);

struct NumberCase
{
    const char* name;
    Variant value;
    double number;
};

// True converts to -1 here, yet asInt64 gives 1 for it in the exact table further down. Unassigned
// reads as 0, unlike null, which raises an error. Blanks around a number in text are ignored.
const NumberCase kNumbers[] = {
    {"UnassignedIsZero", Variant(), 0},
    {"WholeNumber", Variant(-7), -7},
    {"Float", Variant(2.5), 2.5},
    {"Currency", Variant::currency(1234.5678), 1234.5678},
    {"DateTimeIsDays", Variant::dateTime(march15At1430()), march15At1430()},
    {"TrueIsMinusOne", Variant(true), -1},
    {"FalseIsZero", Variant(false), 0},
    {"TextWithRegionalSeparator", Variant("1234,5"), 1234.5},
    {"TextWithBlanks", Variant(" -3 "), -3},
};

class VariantNumber : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(VariantNumber, UnderBrazil)
{
    // The comparison allows a difference of four units in the last place, so values computed by
    // different routes still match.
    EXPECT_DOUBLE_EQ(GetParam().value.toDouble(kBrazil), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Table, VariantNumber, ::testing::ValuesIn(kNumbers), vek::test::byName);

struct DateCase
{
    const char* name;
    Variant value;
    // Points at one of the two constants above and is dereferenced unchecked, so each row must set
    // it.
    const RegionalSettings* settings;
    double expected;
};

// Text with only a time yields just the day fraction, so 12:00 AM is 0 and 12:00 pm is 0.5, in
// either letter case. Two-digit years split between centuries: 24 becomes 2024 and 99 becomes
// 1999. The milliseconds row uses the Brazilian decimal comma before 250.
const DateCase kDates[] = {
    {"UnassignedIsDayZero", Variant(), &kBrazil, 0},
    {"NumberIsDays", Variant(45366.5), &kBrazil, 45366.5},
    {"DateTimeKept", Variant::dateTime(march15At1430()), &kBrazil, march15At1430()},
    {"TextDayFirst", Variant("15/03/2024 14:30"), &kBrazil, march15At1430()},
    {"TextMonthFirst", Variant("3/15/2024 2:30 PM"), &kUnitedStates, march15At1430()},
    {"TextDateOnly", Variant("15/03/2024"), &kBrazil, vek::encodeDate(2024, 3, 15)},
    {"TextTimeOnly", Variant("14:30:00"), &kBrazil, vek::encodeTime(14, 30, 0, 0)},
    {"TextMilliseconds", Variant("14:30:00,250"), &kBrazil, vek::encodeTime(14, 30, 0, 250)},
    {"TextMidnightAm", Variant("12:00 AM"), &kUnitedStates, 0},
    {"TextNoonPm", Variant("12:00 pm"), &kUnitedStates, 0.5},
    {"TextShortYearLow", Variant("15/03/24"), &kBrazil, vek::encodeDate(2024, 3, 15)},
    {"TextShortYearHigh", Variant("15/03/99"), &kBrazil, vek::encodeDate(1999, 3, 15)},
    {"TextWithBlanks", Variant("  15/03/2024  "), &kBrazil, vek::encodeDate(2024, 3, 15)},
};

class VariantDateTime : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(VariantDateTime, Converts)
{
    EXPECT_DOUBLE_EQ(GetParam().value.toDateTime(*GetParam().settings), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, VariantDateTime, ::testing::ValuesIn(kDates), vek::test::byName);

struct FailureCase
{
    const char* name;
    // Wrapping the conversion in a callable delays it until the test body runs; done directly in
    // the table, it would throw during static initialisation, before any test could catch it.
    std::function<void()> convert;
    const char* message;
};

// The message names the source type and the target type, so an int literal is reported as Int64.
// Under Brazilian settings "1234.5" is refused, not read with the point as a separator. The exact
// getters don't coerce: 1.5, the text "12" and a whole number asked for currency units all fail.
// The strToDateTime row calls the parser directly and expects its own message, which quotes the
// text.
const FailureCase kFailures[] = {
    {"NullToText", [] { Variant::null().toString(kBrazil); },
     "Could not convert variant of type (Null) into type (String)"},
    {"ArrayToText", [] { Variant::byteArray("ab").toString(kBrazil); },
     "Could not convert variant of type (Array) into type (String)"},
    {"NullToNumber", [] { Variant::null().toDouble(kBrazil); },
     "Could not convert variant of type (Null) into type (Double)"},
    {"ArrayToNumber", [] { Variant::array({Variant(1)}).toDouble(kBrazil); },
     "Could not convert variant of type (Array) into type (Double)"},
    {"TextNoNumber", [] { Variant("abc").toDouble(kBrazil); },
     "Could not convert variant of type (String) into type (Double)"},
    {"TextWithForeignSeparator", [] { Variant("1234.5").toDouble(kBrazil); },
     "Could not convert variant of type (String) into type (Double)"},
    {"NullToDate", [] { Variant::null().toDateTime(kBrazil); },
     "Could not convert variant of type (Null) into type (Date)"},
    {"TextNoDate", [] { Variant("abc").toDateTime(kBrazil); },
     "Could not convert variant of type (String) into type (Date)"},
    {"TextDateThatDoesNotExist", [] { Variant("31/02/2024").toDateTime(kBrazil); },
     "Could not convert variant of type (String) into type (Date)"},
    {"TextHourOutOfRange", [] { Variant("13:00 PM").toDateTime(kUnitedStates); },
     "Could not convert variant of type (String) into type (Date)"},
    {"TextTrailingGarbage", [] { Variant("15/03/2024 x").toDateTime(kBrazil); },
     "Could not convert variant of type (String) into type (Date)"},
    {"StrToDateTimeMessage", [] { vek::strToDateTime("15/03", kBrazil); },
     "'15/03' is not a valid date and time"},
    {"FloatAsInt64", [] { Variant(1.5).asInt64(); },
     "Could not convert variant of type (Double) into type (Int64)"},
    {"TextAsInt64", [] { Variant("12").asInt64(); },
     "Could not convert variant of type (String) into type (Int64)"},
    {"IntegerAsCurrencyUnits", [] { Variant(12).currencyUnits(); },
     "Could not convert variant of type (Int64) into type (Currency)"},
};

// The exact getters: whole numbers and currency as 64-bit integers, never through a double.
struct ExactCase
{
    const char* name;
    std::function<std::int64_t()> get;
    std::int64_t expected;
};

// Currency units are ten-thousandths, so -12.3456 gives -123456. The large amount has fifteen
// significant digits, which a double literal still carries faithfully, so its units must come out
// exact.
const ExactCase kExact[] = {
    {"TwoToThe53PlusOne", [] { return Variant(std::int64_t{9007199254740993}).asInt64(); },
     9007199254740993},
    {"Int64Minimum", [] { return Variant(std::numeric_limits<std::int64_t>::min()).asInt64(); },
     std::numeric_limits<std::int64_t>::min()},
    {"TrueIsOne", [] { return Variant(true).asInt64(); }, 1},
    {"FalseIsZero", [] { return Variant(false).asInt64(); }, 0},
    {"CurrencyInTenThousandths", [] { return Variant::currency(-12.3456).currencyUnits(); },
     -123456},
    {"LargeCurrency", [] { return Variant::currency(90071992547.4099).currencyUnits(); },
     900719925474099},
};

class VariantExact : public ::testing::TestWithParam<ExactCase>
{
};

TEST_P(VariantExact, Gets)
{
    EXPECT_EQ(GetParam().get(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, VariantExact, ::testing::ValuesIn(kExact), vek::test::byName);

class VariantFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(VariantFailure, RaisesConvertError)
{
    EXPECT_THROW_KIND(GetParam().convert(), vek::EConvertError, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, VariantFailure, ::testing::ValuesIn(kFailures), vek::test::byName);

struct ParamTypeCase
{
    const char* name;
    vek::TFieldType before;
    // Takes the parameter by reference so that the setter changes the very object the test
    // inspects afterwards.
    std::function<void(vek::TParam&)> set;
    vek::TFieldType after;
};

// The typed setters replace whatever type was there, whereas setValue infers one only while the
// type is unknown. The integer 5 gives ftInteger, 1 << 40 doesn't fit in 32 bits and gives
// ftLargeint, and null leaves the type unknown. A parameter already typed ftDate stays so even
// when given 5.
const ParamTypeCase kParamTypes[] = {
    {"AsIntegerOverString", vek::ftString, [](vek::TParam& p) { p.setAsInteger(123); },
     vek::ftInteger},
    {"AsIntegerOverUnknown", vek::ftUnknown, [](vek::TParam& p) { p.setAsInteger(1); },
     vek::ftInteger},
    {"AsStringOverInteger", vek::ftInteger, [](vek::TParam& p) { p.setAsString("a"); },
     vek::ftString},
    {"AsFloat", vek::ftUnknown, [](vek::TParam& p) { p.setAsFloat(1.5); }, vek::ftFloat},
    {"AsCurrency", vek::ftUnknown, [](vek::TParam& p) { p.setAsCurrency(1.5); }, vek::ftCurrency},
    {"AsDate", vek::ftUnknown, [](vek::TParam& p) { p.setAsDate(1); }, vek::ftDate},
    {"AsTime", vek::ftUnknown, [](vek::TParam& p) { p.setAsTime(0.5); }, vek::ftTime},
    {"AsDateTime", vek::ftUnknown, [](vek::TParam& p) { p.setAsDateTime(1.5); }, vek::ftDateTime},
    {"AsBoolean", vek::ftUnknown, [](vek::TParam& p) { p.setAsBoolean(true); }, vek::ftBoolean},
    {"AsLargeInt", vek::ftUnknown, [](vek::TParam& p) { p.setAsLargeInt(1); }, vek::ftLargeint},
    {"AsSmallInt", vek::ftUnknown, [](vek::TParam& p) { p.setAsSmallInt(1); }, vek::ftSmallint},
    {"ValueIntegerOnUnknown", vek::ftUnknown, [](vek::TParam& p) { p.setValue(5); },
     vek::ftInteger},
    {"ValueBeyond32BitsOnUnknown", vek::ftUnknown,
     [](vek::TParam& p) { p.setValue(std::int64_t{1} << 40); }, vek::ftLargeint},
    {"ValueTextOnUnknown", vek::ftUnknown, [](vek::TParam& p) { p.setValue("a"); }, vek::ftString},
    {"ValueDateTimeOnUnknown", vek::ftUnknown,
     [](vek::TParam& p) { p.setValue(Variant::dateTime(1)); }, vek::ftDateTime},
    {"ValueNullOnUnknown", vek::ftUnknown, [](vek::TParam& p) { p.setValue(Variant::null()); },
     vek::ftUnknown},
    {"ValueKeepsDataType", vek::ftDate, [](vek::TParam& p) { p.setValue(5); }, vek::ftDate},
};

class ParamDataType : public ::testing::TestWithParam<ParamTypeCase>
{
};

TEST_P(ParamDataType, FollowsSetter)
{
    vek::TParam param("x", GetParam().before, vek::ptInput);
    GetParam().set(param);
    EXPECT_EQ(param.dataType(), GetParam().after);
    // This holds for the null row too: a parameter set to null counts as assigned, which keeps
    // null apart from unassigned.
    EXPECT_FALSE(param.value().isUnassigned());
    EXPECT_EQ(param.paramType(), vek::ptInput);
}

INSTANTIATE_TEST_SUITE_P(Table, ParamDataType, ::testing::ValuesIn(kParamTypes), vek::test::byName);

TEST(TParams, KeepsOrderAndFindsNamesIgnoringAsciiCase)
{
    vek::TParams params;
    vek::TParam& first = params.createParam(vek::ftUnknown, "xpedido", vek::ptUnknown);
    // With "xpedido" at index 0, parameter p0 lands at 1 and p99 at 100, and the later duplicate
    // takes 101, which makes 102 in all.
    for (int i = 0; i < 100; ++i)
        params.createParam(vek::ftInteger, "p" + std::to_string(i), vek::ptInput);
    params.createParam(vek::ftString, "XPEDIDO", vek::ptInput);
    first.setAsInteger(123); // the reference outlives later additions

    ASSERT_EQ(params.count(), 102u);
    EXPECT_EQ(params[0].value().toString(kBrazil), "123");
    EXPECT_EQ(params[101].name(), "XPEDIDO");
    // Two entries match when case is ignored, and the lookup must return the earlier one.
    EXPECT_EQ(params.findParam("XPedido"), &params[0]);
    EXPECT_EQ(params.findParam("p99"), &params[100]);
    EXPECT_EQ(params.findParam("xpedid"), nullptr);
    EXPECT_EQ(&params.paramByName("P5"), &params[6]);
    EXPECT_TRUE(params[1].isNull());
    // A missing name raises an error here, while findParam answers it with a null pointer.
    EXPECT_THROW_KIND(params.paramByName("zz"), vek::EDatabaseError, "Parameter 'zz' not found");

    params.clear();
    EXPECT_TRUE(params.empty());
}

// The bytes E7 and C7 are the small and capital c with cedilla in Windows-1252. Only ASCII letters
// are folded, so "PRE" matches "pre" but the two accented bytes stay different.
TEST(TParams, AccentedNamesMatchOnlyInTheSameCase)
{
    vek::TParams params;
    params.createParam(vek::ftUnknown, "pre\xE7o", vek::ptUnknown);
    EXPECT_NE(params.findParam("PRE\xE7O"), nullptr);
    EXPECT_EQ(params.findParam("PRE\xC7O"), nullptr);
}

TEST(TParam, ClearMakesTheValueUnassignedAndKeepsTheType)
{
    vek::TParam param;
    param.setAsInteger(5);
    param.clear();
    EXPECT_TRUE(param.value().isUnassigned());
    EXPECT_TRUE(param.isNull());
    EXPECT_EQ(param.dataType(), vek::ftInteger);
}

} // namespace
