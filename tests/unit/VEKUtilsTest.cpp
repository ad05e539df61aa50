/*
 * Checks the helpers that turn an SQL text with named placeholders into a finished statement:
 * finding and replacing whole words, writing numbers, giving a parameter its literal or bound
 * value, and inlining a parameter list. Tables pin single rules, one test per row. After them, a
 * nested namespace holds plain recursive versions of the search and replacement, and seeded random
 * texts go through both, which must agree. The recursive inliner calls the library's own
 * sqlLiteral, so that comparison covers the replacing and not the literals; the tables cover
 * those.
 */
#include "data/VEKUtils.h"

#include "data/PedidosSql.h"
#include "platform/core/dataset/TParams.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using vek::CharSet;
using vek::RegionalSettings;
using vek::TFieldType;
using vek::Variant;

const RegionalSettings kBrazil = RegionalSettings::portugueseBrazil();
const RegionalSettings kUnitedStates = RegionalSettings::englishUnitedStates();

// Changes nothing but the separator of the United States settings, so a different date literal can
// be put down to the separator alone.
RegionalSettings withDateSeparator(char separator)
{
    RegionalSettings settings = RegionalSettings::englishUnitedStates();
    settings.dateSeparator = separator;
    return settings;
}

const RegionalSettings kDashDates = withDateSeparator('-');

const CharSet kSemicolon("; ");
// A letter as delimiter lets a word touch its neighbour and still count as whole, which the rows
// about the rest after a match need.
const CharSet kLetterA("a");

// Positions count from 1 and end is inclusive: "abc" in "def abc" is 5 to 7. In rows that expect
// no match, start and end are placeholders that are not compared.
struct FindCase
{
    const char* name;
    const char* text;
    const char* word;
    unsigned options;
    const CharSet* delimiters;
    bool found;
    std::size_t start;
    std::size_t end;
};

// A candidate that fails the delimiter test moves the search on by one character, not by the
// word's length. For "aa" in "aaa aa", position 1 is followed by a letter and position 2 is
// preceded by one, so the match is 5 to 6. Ignoring case folds ASCII letters alone: \xC9 and \xE9
// stay different.
const FindCase kFinds[] = {
    {"AtStart", "abc def", "abc", vek::NoWordOptions, &vek::kSqlWordDelimiters, true, 1, 3},
    {"AtEnd", "def abc", "abc", vek::NoWordOptions, &vek::kSqlWordDelimiters, true, 5, 7},
    {"WholeText", "abc", "abc", vek::NoWordOptions, &vek::kSqlWordDelimiters, true, 1, 3},
    {"SkipsPartOfLongerWord", "abcd abc", "abc", vek::NoWordOptions, &vek::kSqlWordDelimiters,
     true, 6, 8},
    {"SkipsEndOfLongerWord", "xabc", "abc", vek::NoWordOptions, &vek::kSqlWordDelimiters, false,
     0, 0},
    {"TriesOverlappingCandidates", "aaa aa", "aa", vek::NoWordOptions, &vek::kSqlWordDelimiters,
     true, 5, 6},
    {"EmptyWordNeverFound", "abc", "", vek::NoWordOptions, &vek::kSqlWordDelimiters, false, 0, 0},
    {"EmptyText", "", "a", vek::NoWordOptions, &vek::kSqlWordDelimiters, false, 0, 0},
    {"WordLongerThanText", "ab", "abc", vek::NoWordOptions, &vek::kSqlWordDelimiters, false, 0,
     0},
    {"CaseMattersWithoutOption", "ABC abc", "abc", vek::NoWordOptions,
     &vek::kSqlWordDelimiters, true, 5, 7},
    {"IgnoreCaseBothWays", "x ABC", "aBc", vek::IgnoreCase, &vek::kSqlWordDelimiters, true, 3, 5},
    {"IgnoreCaseOnlyAsciiLetters", "\xC9TAT", "\xE9tat", vek::IgnoreCase,
     &vek::kSqlWordDelimiters, false, 0, 0},
    {"IgnoreCaseAccentSameCase", "\xC9TAT", "\xC9tat", vek::IgnoreCase,
     &vek::kSqlWordDelimiters, true, 1, 4},
    {"DelimiterSetIsAnArgument", "a;b", "b", vek::NoWordOptions, &kSemicolon, true, 3, 3},
    {"SemicolonIsNoSqlDelimiter", "a;b", "b", vek::NoWordOptions, &vek::kSqlWordDelimiters,
     false, 0, 0},
    {"EveryOtherSqlDelimiter", "\t(!x?)", "x", vek::NoWordOptions, &vek::kSqlWordDelimiters,
     true, 4, 4},
    {"ReplaceAllDoesNotMatter", "b b", "b", vek::ReplaceAll, &vek::kSqlWordDelimiters, true, 1,
     1},
};

class FindWholeWord : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(FindWholeWord, Finds)
{
    const FindCase& row = GetParam();
    std::size_t start = 0;
    std::size_t end = 0;
    // An assertion that stops the test, since positions mean nothing once the found flag is wrong.
    ASSERT_EQ(vek::findWholeWord(row.text, row.word, row.options, *row.delimiters, start, end),
              row.found);
    if (row.found) {
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FindWholeWord, ::testing::ValuesIn(kFinds), vek::test::byName);

struct ReplaceCase
{
    const char* name;
    const char* text;
    const char* word;
    const char* replacement;
    unsigned options;
    const CharSet* delimiters;
    const char* expected;
};

// Text already inserted is not searched again, so replacing "a" by "a a" ends. In "abab" with "a"
// as delimiter, the first "ab" is followed by a delimiter and becomes X. The rest, "ab", then
// begins a new text and matches too, giving XX; within the whole text its neighbour "b" would have
// ruled it out.
const ReplaceCase kReplaces[] = {
    {"FirstOnly", "a a a", "a", "b", vek::NoWordOptions, &vek::kSqlWordDelimiters, "b a a"},
    {"All", "a a a", "a", "b", vek::ReplaceAll, &vek::kSqlWordDelimiters, "b b b"},
    {"NotFoundUnchanged", "abc", "b", "x", vek::ReplaceAll, &vek::kSqlWordDelimiters, "abc"},
    {"ReplacementNotSearchedAgain", "a a", "a", "a a", vek::ReplaceAll,
     &vek::kSqlWordDelimiters, "a a a a"},
    {"ReplacementMayBeEmpty", "(a)", "a", "", vek::ReplaceAll, &vek::kSqlWordDelimiters, "()"},
    {"IgnoreCaseAll", "A a", "a", "x", vek::ReplaceAll | vek::IgnoreCase,
     &vek::kSqlWordDelimiters, "x x"},
    // The rest after a match is a text of its own: its first character stands after a start.
    {"RestStartsAfterAMatch", "abab", "ab", "X", vek::ReplaceAll, &kLetterA, "XX"},
    {"RestStartOnlyWithReplaceAll", "abab", "ab", "X", vek::NoWordOptions, &kLetterA, "Xab"},
    {"EmptyWord", "abc", "", "x", vek::ReplaceAll, &vek::kSqlWordDelimiters, "abc"},
};

class ReplaceWholeWord : public ::testing::TestWithParam<ReplaceCase>
{
};

TEST_P(ReplaceWholeWord, Replaces)
{
    const ReplaceCase& row = GetParam();
    EXPECT_EQ(vek::replaceWholeWord(row.text, row.word, row.replacement, row.options,
                                    *row.delimiters),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplaceWholeWord, ::testing::ValuesIn(kReplaces),
                         vek::test::byName);

struct FloatCase
{
    const char* name;
    double value;
    const char* expected;
};

// The form is fixed: a point, four decimals, at least one digit before the point and no grouping,
// whatever the size. A negative value that rounds to zero loses its sign, so -0.00004 gives
// 0.0000.
const FloatCase kFloats[] = {
    {"PadsDecimals", 1234.5, "1234.5000"},
    {"Rounds", 2.71828, "2.7183"},
    {"Negative", -3, "-3.0000"},
    {"Zero", 0, "0.0000"},
    {"DigitBeforePoint", 0.5, "0.5000"},
    {"RoundsHalfUp", 0.00005, "0.0001"},
    {"NegativeRoundingToZeroHasNoSign", -0.00004, "0.0000"},
    {"NoGrouping", -1234567.891, "-1234567.8910"},
    {"Large", 1e15, "1000000000000000.0000"},
};

class FloatToSql : public ::testing::TestWithParam<FloatCase>
{
};

TEST_P(FloatToSql, Writes)
{
    EXPECT_EQ(vek::floatToSql(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FloatToSql, ::testing::ValuesIn(kFloats), vek::test::byName);

// A parameter of a table row: name, data type and value as a query would hold them.
struct ParamDefinition
{
    const char* name;
    TFieldType type;
    // Left unassigned, it stands for a parameter that was never given a value, which behaves
    // differently from null: an unassigned text inlines as '', a null one fails.
    Variant value;
};

// Builds the list in the order of the definitions, which matters because the first of two
// parameters with the same name takes the placeholder.
vek::TParams makeParams(const std::vector<ParamDefinition>& definitions)
{
    vek::TParams params;
    for (const ParamDefinition& definition : definitions) {
        vek::TParam& param = params.createParam(definition.type, definition.name, vek::ptInput);
        // An unassigned value is not passed to setValue, so the parameter stays exactly as
        // createParam left it.
        if (!definition.value.isUnassigned())
            param.setValue(definition.value);
    }
    return params;
}

// Holds both a date and a time, so the rows show that date types drop the time and ftTime drops
// the date. It has to stand before the table that copies it, because objects at this scope are
// initialised in the order they are written.
const Variant kMarch15At1430 =
    Variant::dateTime(vek::encodeDate(2024, 3, 15) + vek::encodeTime(14, 30, 0, 0));

struct InlineCase
{
    const char* name;
    const char* sql;
    std::vector<ParamDefinition> params;
    // Decides how dates, times and regional texts are read and written; floats keep the point even
    // under Brazilian settings.
    const RegionalSettings* settings;
    const char* expected;
};

// Line breaks in the statement become one blank per character and "=:" becomes "= :", so "=:x\r\n"
// ends as "= 5  ". Both changes reach into quoted literals, and so do placeholders that have
// delimiters around them. Inserted values are left alone: their line breaks stay, and a ":y"
// inside the value of x is not replaced by y. Names match as whole words, so xped does not touch
// :xpedido.
const InlineCase kInlines[] = {
    {"ShorterNameLeavesLongerPlaceholder", "p = :xpedido", {{"xped", vek::ftInteger, 5}},
     &kBrazil, "p = :xpedido"},
    {"ShorterNameBeforePoint", "p = :xped.", {{"xped", vek::ftInteger, 5}}, &kBrazil, "p = 5."},
    {"ShorterNameBeforeComma", "in (:xped, 1)", {{"xped", vek::ftInteger, 5}}, &kBrazil,
     "in (5, 1)"},
    {"EqualsColonGetsABlank", "a=:x", {{"x", vek::ftInteger, 5}}, &kBrazil, "a= 5"},
    {"EqualsColonEverywhere", "a=:=:b", {}, &kBrazil, "a= := :b"},
    {"LessThanIsNoDelimiter", "a<:x", {{"x", vek::ftInteger, 5}}, &kBrazil, "a<:x"},
    {"GreaterThanIsNoDelimiter", "a>:x", {{"x", vek::ftInteger, 5}}, &kBrazil, "a>:x"},
    {"SemicolonIsNoDelimiter", ":x;", {{"x", vek::ftInteger, 5}}, &kBrazil, ":x;"},
    {"PlusIsNoDelimiter", ":x+1", {{"x", vek::ftInteger, 5}}, &kBrazil, ":x+1"},
    {"BarIsNoDelimiter", "||:x", {{"x", vek::ftInteger, 5}}, &kBrazil, "||:x"},
    {"AsciiCaseIgnored", "p = :XPEDIDO", {{"xpedido", vek::ftInteger, 5}}, &kBrazil, "p = 5"},
    {"AccentInOtherCaseNotReplaced", "p = :PRE\xC7O", {{"pre\xE7o", vek::ftInteger, 5}},
     &kBrazil, "p = :PRE\xC7O"},
    {"AccentInSameCaseReplaced", "p = :PRE\xE7O", {{"pre\xE7o", vek::ftInteger, 5}}, &kBrazil,
     "p = 5"},
    {"AtBothEnds", ":x = :x", {{"x", vek::ftInteger, 5}}, &kBrazil, "5 = 5"},
    {"WholeText", ":x", {{"x", vek::ftInteger, 5}}, &kBrazil, "5"},
    {"InsideQuotedLiteral", "'see :x here' = 'a=:b'", {{"x", vek::ftInteger, 5}}, &kBrazil,
     "'see 5 here' = 'a= :b'"},
    {"QuoteIsNoDelimiter", "':x'", {{"x", vek::ftInteger, 5}}, &kBrazil, "':x'"},
    {"LineBreakPairIsTwoBlanks", "a\r\nb\rc\nd", {}, &kBrazil, "a  b c d"},
    {"LineBreakDelimitsPlaceholder", "=:x\r\n", {{"x", vek::ftInteger, 5}}, &kBrazil, "= 5  "},
    {"ApostropheDoubled", "n = :n", {{"n", vek::ftString, "O'Brien"}}, &kBrazil,
     "n = 'O''Brien'"},
    {"UnassignedText", "n = :n", {{"n", vek::ftString, Variant()}}, &kBrazil, "n = ''"},
    {"ValueLineBreaksKept", ":n", {{"n", vek::ftString, "a\r\nb"}}, &kBrazil, "'a\r\nb'"},
    {"ValueHoldingLaterPlaceholder", ":x and :y",
     {{"x", vek::ftString, "see :y"}, {"y", vek::ftInteger, 7}}, &kBrazil, "'see :y' and 7"},
    {"MissingParameterLeftAlone", ":y", {{"x", vek::ftInteger, 5}}, &kBrazil, ":y"},
    {"ListOrderDecidesSameName", ":a", {{"a", vek::ftInteger, 1}, {"A", vek::ftInteger, 2}},
     &kBrazil, "1"},
    {"DateWithSlash", "d = :d", {{"d", vek::ftDateTime, kMarch15At1430}}, &kUnitedStates,
     "d = '03/15/2024'"},
    {"DateWithDash", "d = :d", {{"d", vek::ftDateTime, kMarch15At1430}}, &kDashDates,
     "d = '03-15-2024'"},
    {"DateMonthFirstInBrazilToo", ":d", {{"d", vek::ftDate, kMarch15At1430}}, &kBrazil,
     "'03/15/2024'"},
    {"TimeStampWithoutTime", ":d", {{"d", vek::ftTimeStamp, kMarch15At1430}}, &kBrazil,
     "'03/15/2024'"},
    {"DateFromText", ":d", {{"d", vek::ftDate, "15/03/2024"}}, &kBrazil, "'03/15/2024'"},
    {"TimeInLongFormat", ":t", {{"t", vek::ftTime, kMarch15At1430}}, &kUnitedStates,
     "'2:30:00 PM'"},
    {"TimeInBrazil", ":t", {{"t", vek::ftTime, kMarch15At1430}}, &kBrazil, "'14:30:00'"},
    {"FloatUnderCommaLocale", ":v", {{"v", vek::ftFloat, 1234.5}}, &kBrazil, "1234.5000"},
    {"FloatFromRegionalText", ":v", {{"v", vek::ftFloat, "1234,5"}}, &kBrazil, "1234.5000"},
    {"CurrencyAsNumber", ":v", {{"v", vek::ftCurrency, Variant::currency(2.5)}}, &kBrazil,
     "2.5000"},
    {"NeverSetDate", ":d", {{"d", vek::ftDate, Variant()}}, &kUnitedStates, "'12/30/1899'"},
    {"NeverSetFloat", ":v", {{"v", vek::ftFloat, Variant()}}, &kBrazil, "0.0000"},
    {"BooleanQuoted", ":b", {{"b", vek::ftBoolean, true}}, &kBrazil, "'True'"},
    // A null parameter without a placeholder still fails: NullOfParameterWithoutPlaceholder.
    {"ParameterWithoutPlaceholderLeavesTheTextAlone", "x = 1", {{"absent", vek::ftInteger, 5}},
     &kBrazil, "x = 1"},
};

class InlineParams : public ::testing::TestWithParam<InlineCase>
{
};

TEST_P(InlineParams, Inlines)
{
    const InlineCase& row = GetParam();
    EXPECT_EQ(vek::inlineParams(row.sql, makeParams(row.params), *row.settings), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, InlineParams, ::testing::ValuesIn(kInlines), vek::test::byName);

// Runs a real statement of the program through the inliner, with the expected text built from the
// same lines.
TEST(InlineParams, ScreenStatementWithWholeNumber)
{
    std::string sql;
    std::string expected;
    for (const std::string_view line : vek::kPedidosSql) {
        sql += std::string(line) + "\r\n";
        // Two blanks, because the carriage return and the line feed are each turned into one.
        expected += std::string(line) + "  ";
    }
    // Replaces 8 characters, the length of ":xpedido", at the first occurrence. A second
    // placeholder in the statement, or a missing one, would break this step.
    expected.replace(expected.find(":xpedido"), 8, "123");

    vek::TParams params;
    // Starts as ftUnknown, which gives quoted literals in the type table below. The bare 123
    // expected here therefore depends on setAsInteger changing the data type as well as the value.
    params.createParam(vek::ftUnknown, "xpedido", vek::ptUnknown).setAsInteger(123);
    const std::string sent = vek::inlineParams(sql, params, kBrazil);
    EXPECT_EQ(sent, expected);
    // Checks the spot where two lines meet, written out by hand instead of derived from the
    // statement.
    EXPECT_NE(sent.find("(pedidos_mestre.pedido = 123)  group by"), std::string::npos);
}

struct InlineFailure
{
    const char* name;
    std::vector<ParamDefinition> params;
    const char* message;
};

// The message tells which conversion failed first. Whole-number types go through the text form, so
// a null integer is reported as a failure to become a String, and an unassigned one is the empty
// text ''. The fraction 1.5 appears as '1,5' because that text form follows the Brazilian
// settings. A null fails even if its name is not in the statement.
const InlineFailure kInlineFailures[] = {
    {"NeverSetInteger", {{"x", vek::ftInteger, Variant()}}, "'' is not a valid integer value"},
    {"NullString", {{"x", vek::ftString, Variant::null()}},
     "Could not convert variant of type (Null) into type (String)"},
    {"NullInteger", {{"x", vek::ftInteger, Variant::null()}},
     "Could not convert variant of type (Null) into type (String)"},
    {"NullFloat", {{"x", vek::ftFloat, Variant::null()}},
     "Could not convert variant of type (Null) into type (Double)"},
    {"NullDate", {{"x", vek::ftDate, Variant::null()}},
     "Could not convert variant of type (Null) into type (Date)"},
    {"NullTime", {{"x", vek::ftTime, Variant::null()}},
     "Could not convert variant of type (Null) into type (Date)"},
    {"NullUnknown", {{"x", vek::ftUnknown, Variant::null()}},
     "Could not convert variant of type (Null) into type (String)"},
    {"NullOfParameterWithoutPlaceholder",
     {{"x", vek::ftInteger, 1}, {"absent", vek::ftString, Variant::null()}},
     "Could not convert variant of type (Null) into type (String)"},
    {"FloatFromNoNumber", {{"x", vek::ftFloat, "abc"}},
     "Could not convert variant of type (String) into type (Double)"},
    {"DateFromNoDate", {{"x", vek::ftDateTime, "abc"}},
     "Could not convert variant of type (String) into type (Date)"},
    {"BytesArray", {{"x", vek::ftBytes, Variant::byteArray("\x01\x02")}},
     "Could not convert variant of type (Array) into type (String)"},
    {"IntegerFromFraction", {{"x", vek::ftInteger, 1.5}}, "'1,5' is not a valid integer value"},
};

class InlineParamsFailure : public ::testing::TestWithParam<InlineFailure>
{
};

TEST_P(InlineParamsFailure, RaisesConvertError)
{
    // Built outside the macro so that an exception from makeParams is not mistaken for the
    // expected one.
    const vek::TParams params = makeParams(GetParam().params);
    EXPECT_THROW_KIND(vek::inlineParams("a = :x", params, kBrazil), vek::EConvertError,
                      GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, InlineParamsFailure, ::testing::ValuesIn(kInlineFailures),
                         vek::test::byName);

// The whole-number check of the integer types, on the value's text form.
struct WholeNumberCase
{
    const char* name;
    Variant value;
    bool accepted;
};

// The text must be digits with at most a leading minus: no plus, blank or decimal separator.
// Length is no limit, so a thirty-digit number passes. A float or currency is accepted if its text
// form is whole, as 5.0 is; true is refused since its text is a word.
const WholeNumberCase kWholeNumbers[] = {
    {"Digits", Variant("123"), true},
    {"LeadingZeros", Variant("007"), true},
    {"Negative", Variant("-5"), true},
    {"BeyondThirtyTwoBits", Variant("123456789012345678901234567890"), true},
    {"WholeFloat", Variant(5.0), true},
    {"WholeCurrency", Variant::currency(12), true},
    {"PlusSign", Variant("+5"), false},
    {"MinusAlone", Variant("-"), false},
    {"Empty", Variant(""), false},
    {"Blank", Variant("5 "), false},
    {"Fraction", Variant("1,5"), false},
    {"Letters", Variant("12a"), false},
    {"Boolean", Variant(true), false},
    {"SqlInjection", Variant("1 or 1=1"), false},
};

// The two byte types belong here because their literals are unquoted too, and so need the same
// check. ftAutoInc is absent: it gives a quoted literal.
const TFieldType kWholeNumberTypes[] = {vek::ftSmallint, vek::ftInteger, vek::ftWord,
                                        vek::ftLargeint, vek::ftBytes,   vek::ftVarBytes};

class WholeNumberCheck : public ::testing::TestWithParam<WholeNumberCase>
{
};

// Runs each value through both paths, the literal put into the statement and the value bound
// directly, so that neither accepts what the other refuses.
TEST_P(WholeNumberCheck, ForEveryWholeNumberType)
{
    const WholeNumberCase& row = GetParam();
    for (const TFieldType type : kWholeNumberTypes) {
        SCOPED_TRACE(std::string(vek::fieldTypeName(type)));
        vek::TParam param("x", type, vek::ptInput);
        param.setValue(row.value);
        // An accepted literal keeps its text, so "007" stays 007. The bound value is compared as a
        // double, so for the thirty-digit row agreement is proved to double precision and not
        // digit by digit.
        if (row.accepted) {
            EXPECT_EQ(vek::sqlLiteral(param, kBrazil), row.value.toString(kBrazil));
            // The direct path binds the same whole number ("007" as 7).
            EXPECT_EQ(std::stod(vek::paramBindValue(param, kBrazil).toString(kBrazil)),
                      std::stod(row.value.toString(kBrazil)));
        } else {
            // Built from the text form under the same settings as the calls, or a fraction would
            // show a different separator from the message.
            const std::string message =
                "'" + row.value.toString(kBrazil) + "' is not a valid integer value";
            EXPECT_THROW_KIND(vek::sqlLiteral(param, kBrazil), vek::EConvertError, message);
            EXPECT_THROW_KIND(vek::paramBindValue(param, kBrazil), vek::EConvertError, message);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WholeNumberCheck, ::testing::ValuesIn(kWholeNumbers),
                         vek::test::byName);

// Every member of TFieldType, in its order, with the literal it gives the whole number 5.
struct FieldTypeCase
{
    TFieldType type;
    const char* name;
    const char* literal;
};

constexpr const char* kQuoted = "'5'";
constexpr const char* kPlain = "5";
constexpr const char* kNumber = "5.0000";
// Day 0 is 30 December 1899, so day 5 is 4 January 1900, written month first.
constexpr const char* kDate = "'01/04/1900'";
// A whole number has no fraction of a day, hence midnight.
constexpr const char* kTime = "'12:00:00 AM'";

// Rows must stand in the order of the enum, as a later test takes the row index for the member's
// value. A new member needs its row at the matching place.
const FieldTypeCase kFieldTypes[] = {
    {vek::ftUnknown, "ftUnknown", kQuoted},         {vek::ftString, "ftString", kQuoted},
    {vek::ftSmallint, "ftSmallint", kPlain},        {vek::ftInteger, "ftInteger", kPlain},
    {vek::ftWord, "ftWord", kPlain},                {vek::ftBoolean, "ftBoolean", kQuoted},
    {vek::ftFloat, "ftFloat", kNumber},             {vek::ftCurrency, "ftCurrency", kNumber},
    {vek::ftBCD, "ftBCD", kQuoted},                 {vek::ftDate, "ftDate", kDate},
    {vek::ftTime, "ftTime", kTime},                 {vek::ftDateTime, "ftDateTime", kDate},
    {vek::ftBytes, "ftBytes", kPlain},              {vek::ftVarBytes, "ftVarBytes", kPlain},
    {vek::ftAutoInc, "ftAutoInc", kQuoted},         {vek::ftBlob, "ftBlob", kQuoted},
    {vek::ftMemo, "ftMemo", kQuoted},               {vek::ftGraphic, "ftGraphic", kQuoted},
    {vek::ftFmtMemo, "ftFmtMemo", kQuoted},         {vek::ftParadoxOle, "ftParadoxOle", kQuoted},
    {vek::ftDBaseOle, "ftDBaseOle", kQuoted},       {vek::ftTypedBinary, "ftTypedBinary", kQuoted},
    {vek::ftCursor, "ftCursor", kQuoted},           {vek::ftFixedChar, "ftFixedChar", kQuoted},
    {vek::ftWideString, "ftWideString", kQuoted},   {vek::ftLargeint, "ftLargeint", kPlain},
    {vek::ftADT, "ftADT", kQuoted},                 {vek::ftArray, "ftArray", kQuoted},
    {vek::ftReference, "ftReference", kQuoted},     {vek::ftDataSet, "ftDataSet", kQuoted},
    {vek::ftOraBlob, "ftOraBlob", kQuoted},         {vek::ftOraClob, "ftOraClob", kQuoted},
    {vek::ftVariant, "ftVariant", kQuoted},         {vek::ftInterface, "ftInterface", kQuoted},
    {vek::ftIDispatch, "ftIDispatch", kQuoted},     {vek::ftGuid, "ftGuid", kQuoted},
    {vek::ftTimeStamp, "ftTimeStamp", kDate},       {vek::ftFMTBcd, "ftFMTBcd", kQuoted},
};

// Stops the build if a member is added without a row, so that the tests over this table cannot
// miss it.
static_assert(std::size(kFieldTypes) == static_cast<std::size_t>(vek::kFieldTypeCount));

class FieldTypeLiteral : public ::testing::TestWithParam<FieldTypeCase>
{
};

TEST_P(FieldTypeLiteral, InOrderWithItsLiteral)
{
    const FieldTypeCase& row = GetParam();
    EXPECT_EQ(vek::fieldTypeName(row.type), row.name);

    vek::TParam param;
    param.setValue(5);
    // Set after the value, so the row's type is the one in force whatever setValue does to it.
    param.setDataType(row.type);
    EXPECT_EQ(vek::sqlLiteral(param, kUnitedStates), row.literal);
}

// For every data type, the direct path's value is refused exactly where the web path's literal
// is, with the same message.
TEST(ParamBindValue, FailsWhereTheLiteralFails)
{
    // Mixes unassigned, null, a plain word, an impossible date, a number in regional form, a
    // fraction, a boolean, a date with time (noon of 15 March 2024) and bytes. Each meets each
    // data type, so many pairs are meant to fail.
    const Variant values[] = {Variant(),           Variant::null(),
                              Variant("muito"),    Variant("31/02/2024"),
                              Variant("1,5"),      Variant(1.5),
                              Variant(true),       Variant::dateTime(45366.5),
                              Variant::byteArray("ab")};
    for (const FieldTypeCase& type : kFieldTypes) {
        for (const Variant& value : values) {
            vek::TParam param("x", type.type, vek::ptInput);
            param.setValue(value);
            SCOPED_TRACE(std::string(type.name) + " holding " + Variant::kindName(value.kind()));
            // Stays "none" if nothing is thrown, so one comparison covers both agreements: that
            // neither path fails, or that both fail with the same message. An exception of another
            // kind is not caught here and fails the test.
            std::string literalFailure = "none";
            std::string bindFailure = "none";
            try {
                vek::sqlLiteral(param, kBrazil);
            } catch (const vek::EConvertError& failure) {
                literalFailure = failure.what();
            }
            try {
                vek::paramBindValue(param, kBrazil);
            } catch (const vek::EConvertError& failure) {
                bindFailure = failure.what();
            }
            EXPECT_EQ(bindFailure, literalFailure);
        }
    }
}

// Needed because the literal test compares a type with its own row and would pass with rows out of
// order.
TEST(TFieldType, MembersInThePlatformOrder)
{
    for (std::size_t index = 0; index < std::size(kFieldTypes); ++index)
        EXPECT_EQ(static_cast<std::size_t>(kFieldTypes[index].type), index) << kFieldTypes[index].name;
}

INSTANTIATE_TEST_SUITE_P(Table, FieldTypeLiteral, ::testing::ValuesIn(kFieldTypes),
                         vek::test::byName);

// A direct transcription of the recursive definitions, kept here to check the linear ones.
namespace reference {

// Folds A to Z by adding 32, as 'A' is 65 and 'a' is 97. Bytes above 127 fall outside the range
// whether char is signed or not, so accented letters keep their case.
std::string lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

// Returns positions that count from 1 with an inclusive end. On failure they may hold the last
// rejected candidate, so callers must look at the result first.
bool findWholeWord(const std::string& text, const std::string& word, unsigned options,
                   const CharSet& delimiters, std::size_t& matchStart, std::size_t& matchEnd)
{
    // An empty word would be found at every position and make the end fall before the start.
    if (word.empty())
        return false;
    const bool ignoreCase = (options & vek::IgnoreCase) != 0;
    const std::string searched = ignoreCase ? lowered(text) : text;
    const std::string sought = ignoreCase ? lowered(word) : word;
    matchStart = 0;
    for (;;) {
        // matchStart counts from 1 while find counts from 0, so passing it unchanged starts one
        // character after the last candidate. After a candidate at position 1, the search resumes
        // at index 1, the second character.
        const std::size_t found = searched.find(sought, matchStart); // from position start + 1
        if (found == std::string::npos)
            return false;
        matchStart = found + 1;
        matchEnd = matchStart + word.size() - 1;
        // The character before position p has index p - 2, and the one after an inclusive end e
        // has index e. The first half of each test keeps these inside the text. Delimiters are
        // looked up in the text before lowering, so a set with just "a" does not accept "A", even
        // when case is ignored.
        const bool before = matchStart == 1 || delimiters.contains(text[matchStart - 2]);
        const bool after = matchEnd == text.size() || delimiters.contains(text[matchEnd]);
        if (before && after)
            return true;
    }
}

std::string replaceWholeWord(const std::string& text, const std::string& word,
                             const std::string& replacement, unsigned options,
                             const CharSet& delimiters)
{
    // The recursion ends because a match is never empty, so the rest handed on is shorter each
    // time.
    std::size_t start = 0;
    std::size_t end = 0;
    if (!findWholeWord(text, word, options, delimiters, start, end))
        return text;
    const std::string before = text.substr(0, start - 1);
    // Cutting the rest off makes its first character the start of a text, where no delimiter is
    // needed. If the match ends the text, this is the empty string.
    std::string after = text.substr(end);
    if (options & vek::ReplaceAll)
        after = replaceWholeWord(after, word, replacement, options, delimiters);
    return before + replacement + after;
}

// Looks for the next match after the one just replaced, never inside the inserted text: "a=:=:b"
// becomes "a= := :b". An empty from would be found at the same place forever, so it must not be
// passed.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string::npos;
         at = found + from.size())
        out += text.substr(at, found - at) + to;
    return out + text.substr(at);
}

// A piece of the statement under construction. Joined in order, the pieces give the whole text at
// any stage.
struct Stretch
{
    std::string text;
    // Set for a parameter's literal, which later parameters must not search.
    bool inserted;
};

// The recursive replacement, keeping apart what was inserted.
void replaceInto(const std::string& text, const std::string& word, const std::string& value,
                 std::vector<Stretch>& out)
{
    std::size_t start = 0;
    std::size_t end = 0;
    if (!findWholeWord(text, word, vek::ReplaceAll | vek::IgnoreCase, vek::kSqlWordDelimiters,
                       start, end)) {
        // Ends the recursion: what is left holds no further match and stays open to the parameters
        // that follow.
        out.push_back({text, false});
        return;
    }
    // May be empty when the match is at the start; an empty piece adds nothing to the joined text.
    out.push_back({text.substr(0, start - 1), false});
    out.push_back({value, true});
    replaceInto(text.substr(end), word, value, out);
}

std::string inlineParams(const std::string& sql, const vek::TParams& params,
                         const RegionalSettings& settings)
{
    // Done once, before any value goes in, so line breaks and "=:" inside values are left as they
    // are.
    std::string q = replaceAll(replaceAll(replaceAll(sql, "\r", " "), "\n", " "), "=:", "= :");
    std::vector<Stretch> stretches{{q, false}};
    for (const vek::TParam& param : params) {
        // Taken before any piece is searched, so a value that cannot be converted throws even if
        // the statement never mentions the parameter.
        const std::string value = vek::sqlLiteral(param, settings);
        std::vector<Stretch> next;
        for (const Stretch& stretch : stretches) {
            // Copied over unsearched. The open pieces beside it are texts of their own, so a
            // placeholder that touches an inserted value counts as standing at a start or an end.
            if (stretch.inserted)
                next.push_back(stretch);
            else
                replaceInto(stretch.text, ":" + param.name(), value, next);
        }
        stretches = std::move(next);
    }
    std::string out;
    for (const Stretch& stretch : stretches)
        out += stretch.text;
    return out;
}

} // namespace reference

// Small texts over an alphabet that is mostly delimiters, colons, letters in both cases and
// the characters the inlining treats specially.
class Generator
{
public:
    // The same seed repeats the same texts with one standard library. The engine's numbers are
    // fixed by the standard but the distribution's are not, so another library may produce other
    // texts.
    explicit Generator(unsigned seed) : m_engine(seed) {}

    // Gives 0 up to bound - 1. The bound must be at least 1, since 0 - 1 wraps around to the
    // largest size.
    std::size_t below(std::size_t bound)
    {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_engine);
    }

    // The length can be 0 or maxLength itself. A character that is repeated in the alphabet is
    // drawn more often.
    std::string text(std::string_view alphabet, std::size_t maxLength)
    {
        std::string out;
        const std::size_t length = below(maxLength + 1);
        for (std::size_t i = 0; i < length; ++i)
            out.push_back(alphabet[below(alphabet.size())]);
        return out;
    }

    // An SQL text that mentions the given names as placeholders now and then.
    std::string sql(const std::vector<std::string>& names)
    {
        std::string out;
        // Up to 7 pieces. With names at hand, about half are placeholders, and a third of those
        // follow an equals sign directly to exercise the inserted blank.
        const std::size_t pieces = below(8);
        for (std::size_t i = 0; i < pieces; ++i) {
            // The check for names comes first because below must not be given 0.
            if (!names.empty() && below(2) == 0)
                out += (below(3) == 0 ? "=:" : ":") + names[below(names.size())];
            else
                out += text(kSqlAlphabet, 4);
        }
        return out;
    }

    // The length is counted by hand and has to follow a change of the characters: too small drops
    // the last ones, too large reads beyond the literal.
    static constexpr std::string_view kSqlAlphabet{"::=  .,()a;Ab\r\n'<\xE9\xC9x", 20};
    // Names can hold delimiters, colons and "=:". One with a carriage return cannot match, because
    // the statement has lost its line breaks by the time names are looked up.
    static constexpr std::string_view kNameAlphabet{"aAbx.:=  \r\xE9", 11};

private:
    std::mt19937 m_engine;
};

struct SeedCase
{
    const char* name;
    unsigned seed;
};

// Fixed seeds make a failure repeatable: the row's name gives the seed and the trace gives the
// round.
const SeedCase kSeeds[] = {
    {"Seed1", 1},       {"Seed2", 2},         {"Seed3", 3},       {"Seed42", 42},
    {"Seed1999", 1999}, {"Seed20240315", 20240315}, {"Seed77", 77}, {"Seed123456", 123456},
};

class AgainstRecursiveDefinition : public ::testing::TestWithParam<SeedCase>
{
};

TEST_P(AgainstRecursiveDefinition, ReplaceWholeWordAndFindWholeWord)
{
    Generator generate(GetParam().seed);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = generate.text("aAbB .,;:\xE9\xC9", 14);
        const std::string word = generate.text("aAbB.:\xE9", 3);
        const std::string replacement = generate.text("aAb :", 3);
        const unsigned options = static_cast<unsigned>(generate.below(4));
        // Often includes letters that the text and word are made of, or nothing at all, so that
        // words can touch and the start and end of the text come into play.
        const CharSet delimiters(generate.text(" .,;:aAbB", 4));
        SCOPED_TRACE("round " + std::to_string(round) + ": text '" + text + "' word '" + word +
                     "' replacement '" + replacement + "' options " + std::to_string(options));
        ASSERT_EQ(vek::replaceWholeWord(text, word, replacement, options, delimiters),
                  reference::replaceWholeWord(text, word, replacement, options, delimiters));
        std::size_t start = 0, end = 0, expectedStart = 0, expectedEnd = 0;
        const bool found = vek::findWholeWord(text, word, options, delimiters, start, end);
        ASSERT_EQ(found, reference::findWholeWord(text, word, options, delimiters, expectedStart,
                                                  expectedEnd));
        // Positions are compared for matches alone, as the recursive version leaves a rejected
        // candidate in them.
        if (found) {
            ASSERT_EQ(start, expectedStart);
            ASSERT_EQ(end, expectedEnd);
        }
    }
}

TEST_P(AgainstRecursiveDefinition, InlineParams)
{
    Generator generate(GetParam().seed);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> names;
        vek::TParams params;
        std::string described;
        const std::size_t count = generate.below(5);
        for (std::size_t i = 0; i < count; ++i) {
            // Three characters at most, so empty names, repeated names and names that are the
            // beginning of others come up often.
            names.push_back(generate.text(Generator::kNameAlphabet, 3));
            vek::TParam& param = params.createParam(vek::ftUnknown, names.back(), vek::ptInput);
            // A value is a number below 1000 or a text made like a statement. At this point names
            // already holds the parameter's own name and the earlier ones, so a text can contain
            // their placeholders and shows whether inserted values are wrongly searched.
            if (generate.below(2) == 0)
                param.setAsInteger(static_cast<std::int32_t>(generate.below(1000)));
            else
                param.setAsString(generate.sql(names));
            described += " [" + names.back() + "=" + param.value().toString(kBrazil) + "]";
        }
        const std::string sql = generate.sql(names);
        // Lists the parameters in order along with the statement, because the order affects the
        // result and the case could not be rebuilt without it.
        SCOPED_TRACE("round " + std::to_string(round) + ": sql '" + sql + "' params" + described);
        ASSERT_EQ(vek::inlineParams(sql, params, kBrazil),
                  reference::inlineParams(sql, params, kBrazil));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AgainstRecursiveDefinition, ::testing::ValuesIn(kSeeds),
                         vek::test::byName);

} // namespace
