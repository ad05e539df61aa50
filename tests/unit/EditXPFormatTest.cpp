#include "controls/EditXPFormat.h"

#include "controls/EditXPText.h"
#include "platform/core/text/RegionalSettings.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vek;

// The two settings matter here for their decimal separator, ',' in kComma and '.' in kPoint.
// Running a row under both shows that the code takes the separator from the settings it is handed.
const RegionalSettings kComma = RegionalSettings::portugueseBrazil();
const RegionalSettings kPoint = RegionalSettings::englishUnitedStates();

// An edit's text that records every assignment.
class RecordedText : public EditXPText
{
public:
    // The starting text goes straight into m_text and is not recorded, so assignments holds only
    // what the code under test writes.
    explicit RecordedText(std::string text) : m_text(std::move(text)) {}
    std::string text() const override { return m_text; }
    void setText(const std::string& text) override
    {
        // An assignment is recorded even when the text equals the old one, so a redundant write
        // shows up in the count.
        m_text = text;
        assignments.push_back(text);
    }
    // One entry per setText, in call order. Tests compare either the number of entries or the
    // whole sequence.
    std::vector<std::string> assignments;

private:
    std::string m_text;
};

// Rows write the decimal separator as "|"; each row runs under the comma and the point.
std::string withSeparator(const char* text, char separator)
{
    // Only '|' is replaced: "1|5" becomes "1,5" or "1.5", while a literal "1,2" stays the same
    // under both settings. That is how a row puts the other region's separator into a text.
    std::string out(text);
    for (char& c : out)
        if (c == '|')
            c = separator;
    return out;
}

// CommaOnly and PointOnly are for rows with a literal ',' or '.' whose result depends on which of
// the two is the regional separator.
enum class Locales { Both, CommaOnly, PointOnly };

// Decides by the separator itself, so a further settings object in the loop would be sorted
// correctly without a change here.
bool runsUnder(Locales locales, const RegionalSettings& settings)
{
    if (locales == Locales::CommaOnly)
        return settings.decimalSeparator == ',';
    if (locales == Locales::PointOnly)
        return settings.decimalSeparator == '.';
    return true;
}

// ---------------------------------------------------------------------------------------------
// Key filter

constexpr char kSep = '|'; // the expected key is the regional decimal separator
// Rows expecting 0 instead of this are the ones where the key is used up by moving the focus.
constexpr char kRefused = kRefusedKey;

// The defaults describe an editable field that moves on with Enter and keeps the case as typed, so
// a row spells out only what differs. The members are filled by position: a row that sets
// editKeyByTab has to give the three flags before it as well.
struct KeyCase
{
    const char* name;
    TEditType type;
    const char* text;
    char key;
    char expectedKey;
    // The text after the call. The filter decides about the key but does not insert it, so "12"
    // with '7' is still "12".
    const char* expectedText;
    bool moveFocus = false;
    bool firstCharUpper = false;
    bool readOnly = false;
    char editKeyByTab = '\r';
};

// The rows also fix which rule wins. The editKeyByTab character comes first: with 27 there, Esc
// moves the focus and leaves "ab" alone. Enter passes when another key has that role, even in an
// integer field. Esc clears unless the field is read-only, and in number fields it is refused in
// either case. In a decimal a separator is refused once the text holds a ',' or a '.', whichever
// is regional, and a second '-' is refused wherever the first one stands.
const KeyCase kKeys[] = {
    {"EnterMovesFocusOn", etString, "123", '\r', 0, "123", true},
    {"EnterMovesFocusOnInInteger", etInteger, "12", '\r', 0, "12", true},
    {"KeyByTabChangedMovesOnItsCharacter", etString, "ab", ';', 0, "ab", true, false, false, ';'},
    {"EnterPassesWhenNotKeyByTab", etString, "ab", '\r', '\r', "ab", false, false, false, ';'},
    {"EnterPassesInIntegerWhenNotKeyByTab", etInteger, "1", '\r', '\r', "1", false, false, false,
     ';'},
    {"KeyByTabWinsOverEsc", etString, "ab", 27, 0, "ab", true, false, false, 27},
    {"EscClearsString", etString, "abc", 27, 27, ""},
    {"EscReadOnlyKeepsText", etString, "abc", 27, 27, "abc", false, false, true},
    {"EscClearsIntegerAndIsRefused", etInteger, "123", 27, kRefused, ""},
    {"EscClearsFloatAndIsRefused", etFloat, "1|5", 27, kRefused, ""},
    {"EscReadOnlyIntegerRefused", etInteger, "123", 27, kRefused, "123", false, false, true},
    {"IntegerDigit", etInteger, "12", '7', '7', "12"},
    {"IntegerBackspace", etInteger, "12", 8, 8, "12"},
    {"IntegerHash", etInteger, "", '#', '#', ""},
    {"IntegerDollar", etInteger, "", '$', '$', ""},
    {"IntegerPercent", etInteger, "", '%', '%', ""},
    {"IntegerApostrophe", etInteger, "", '\'', '\'', ""},
    {"IntegerAmpersandRefused", etInteger, "", '&', kRefused, ""},
    {"IntegerLetterRefused", etInteger, "1", 'a', kRefused, "1"},
    {"IntegerCommaRefused", etInteger, "1", ',', kRefused, "1"},
    {"IntegerPointRefused", etInteger, "1", '.', kRefused, "1"},
    {"IntegerBlankRefused", etInteger, "1", ' ', kRefused, "1"},
    {"IntegerMinusAfterDigits", etInteger, "123", '-', '-', "123"},
    {"IntegerSecondMinusRefused", etInteger, "12-", '-', kRefused, "12-"},
    {"FloatCommaTypesSeparator", etFloat, "12", ',', kSep, "12"},
    {"FloatPointTypesSeparator", etFloat, "12", '.', kSep, "12"},
    {"FloatSecondCommaRefused", etFloat, "1,2", ',', kRefused, "1,2"},
    {"FloatPointAfterCommaRefused", etFloat, "1,2", '.', kRefused, "1,2"},
    {"FloatCommaAfterPointRefused", etFloat, "1.2", ',', kRefused, "1.2"},
    {"FloatDigit", etFloat, "1|2", '3', '3', "1|2"},
    {"FloatHash", etFloat, "", '#', '#', ""},
    {"FloatLetterRefused", etFloat, "1", 'e', kRefused, "1"},
    {"FloatBlankRefused", etFloat, "1", ' ', kRefused, "1"},
    {"FloatMinus", etFloat, "1|5", '-', '-', "1|5"},
    {"FloatSecondMinusRefused", etFloat, "-1", '-', kRefused, "-1"},
    {"StringTakesAnything", etString, "1", '&', '&', "1"},
    {"StringBlank", etString, "a", ' ', ' ', "a"},
    {"FirstCharUpperEmptyField", etString, "", 'a', 'A', "", false, true},
    {"FirstCharUpperAccented", etString, "", '\xE7', '\xC7', "", false, true},
    {"FirstCharUpperOnlyWhenEmpty", etString, "b", 'a', 'a', "b", false, true},
    {"FirstCharUpperDigitUnchanged", etString, "", '1', '1', "", false, true},
    {"FirstCharUpperOff", etString, "", 'a', 'a', ""},
    {"FirstCharUpperIgnoredByInteger", etInteger, "", 'a', kRefused, "", false, true},
};

class KeyFilterTable : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyFilterTable, UnderCommaAndPoint)
{
    const KeyCase& row = GetParam();
    for (const RegionalSettings* settings : {&kComma, &kPoint}) {
        SCOPED_TRACE(std::string("decimal separator ") + settings->decimalSeparator);
        // Texts holding a literal "," or "." stay as written; "|" is the regional separator.
        RecordedText text(withSeparator(row.text, settings->decimalSeparator));
        const EditKeyOptions options{row.type, row.editKeyByTab, row.readOnly, row.firstCharUpper};
        const EditKeyResult result = filterEditKey(row.key, text, options, *settings);
        // kSep is resolved for the current setting: '.' typed after "12" must come back as ','
        // under kComma. The marker's own character can therefore not be used as a literal expected
        // key.
        const char expectedKey =
            row.expectedKey == kSep ? settings->decimalSeparator : row.expectedKey;
        // Compared as numbers so that a failure prints readable codes for control characters such
        // as 8 and 27.
        EXPECT_EQ(static_cast<int>(result.key), static_cast<int>(expectedKey));
        EXPECT_EQ(result.moveFocus, row.moveFocus);
        EXPECT_EQ(text.text(), withSeparator(row.expectedText, settings->decimalSeparator));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KeyFilterTable, ::testing::ValuesIn(kKeys), vek::test::byName);

TEST(KeyFilter, EscClearsWithOneAssignmentAndNoneForOtherKeys)
{
    // With the options left at their defaults the field acts as an editable string field: Esc
    // clears "abc" in a single write.
    RecordedText text("abc");
    filterEditKey(27, text, {}, kComma);
    EXPECT_EQ(text.assignments, std::vector<std::string>{""});
    // The text is empty by now, and neither an ordinary character nor Enter may write to it, so
    // the count stays at the one assignment made by Esc.
    filterEditKey('x', text, {}, kComma);
    filterEditKey('\r', text, {}, kComma);
    EXPECT_EQ(text.assignments.size(), 1u);
}

struct UpperCase
{
    const char* name;
    char character;
    char upper;
};

// Most accented capitals lie 0x20 below the small letter, as E0 and C0 do, but 9A, 9C and 9E lie
// only 0x10 above theirs and FF goes to 9F. F7, DF and B5 have no capital in this code page and
// must stay: taking 0x20 from F7 would turn the division sign into D7, the multiplication sign.
const UpperCase kUpper[] = {
    {"AsciiLetter", 'z', 'Z'},
    {"AlreadyUpper", 'Q', 'Q'},
    {"AGrave", '\xE0', '\xC0'},
    {"Thorn", '\xFE', '\xDE'},
    {"DivisionSignUnchanged", '\xF7', '\xF7'},
    {"SharpSUnchanged", '\xDF', '\xDF'},
    {"SCaron", '\x9A', '\x8A'},
    {"Oe", '\x9C', '\x8C'},
    {"ZCaron", '\x9E', '\x8E'},
    {"YDiaeresis", '\xFF', '\x9F'},
    {"MicroUnchanged", '\xB5', '\xB5'},
    {"Punctuation", '-', '-'},
};

class UpperCaseTable : public ::testing::TestWithParam<UpperCase>
{
};

TEST_P(UpperCaseTable, Cp1252)
{
    // Going through unsigned char makes a failure print 0xC0 as 192 and not as -64 where char is
    // signed.
    EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(cp1252UpperCase(GetParam().character))),
              static_cast<int>(static_cast<unsigned char>(GetParam().upper)));
}

INSTANTIATE_TEST_SUITE_P(Table, UpperCaseTable, ::testing::ValuesIn(kUpper), vek::test::byName);

// Which typed characters reach the key filter; the other control characters are the edit's
// own shortcuts.
struct TypedCase
{
    const char* name;
    char character;
    char editKeyByTab;
    bool typed;
};

// Backspace, Enter and Esc count as typed although they are control characters; the Enter row has
// Tab as its key, so Enter does not depend on that role. Tab does: it counts only when it is
// editKeyByTab. Bytes from 0x80 up must count too, and where char is signed they are negative, so
// a plain "below blank" comparison would wrongly drop them.
const TypedCase kTyped[] = {
    {"Letter", 'a', '\r', true},
    {"Blank", ' ', '\r', true},
    {"AccentedLetter", '\xE9', '\r', true},
    {"EuroSign", '\x80', '\r', true},
    {"Backspace", '\b', '\r', true},
    {"CarriageReturn", '\r', '\t', true},
    {"Escape", '\x1B', '\r', true},
    {"TabAsEditKeyByTab", '\t', '\t', true},
    {"TabOtherwise", '\t', '\r', false},
    {"CopyShortcut", '\x03', '\r', false},
    {"PasteShortcut", '\x16', '\r', false},
    {"SelectAllShortcut", '\x01', '\r', false},
    {"Delete", '\x7F', '\r', false},
    {"Nul", '\0', '\r', false},
};

class TypedCharacterTable : public ::testing::TestWithParam<TypedCase>
{
};

TEST_P(TypedCharacterTable, ReachesTheKeyFilter)
{
    EXPECT_EQ(isTypedCharacter(GetParam().character, GetParam().editKeyByTab), GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(Table, TypedCharacterTable, ::testing::ValuesIn(kTyped),
                         vek::test::byName);

// ---------------------------------------------------------------------------------------------
// Exit sequence

constexpr std::int32_t kInitialInteger = 7;
// No row expects 7 or 7.5 as a converted value, so a value left untouched cannot be mistaken for a
// converted one.
constexpr long double kInitialFloat = 7.5L;
// A marker that the test replaces by the initial value, so no row can expect a converted -99.
constexpr std::int32_t kKeep = -99; // the integer value keeps what it held
constexpr long double kKeepFloat = -99.0L;

struct ExitCase
{
    const char* name;
    TEditType type;
    TEditAlign align;
    std::int32_t length;
    std::int32_t precision;
    const char* text;
    const char* expectedText;
    // Number of setText calls. It pins the work done step by step, which the final text alone
    // would not show.
    std::size_t assignments;
    std::int32_t valueInteger;
    long double valueFloat;
    Locales locales = Locales::Both;
};

// Centring puts half of the missing blanks in front, a half being rounded to the even number: 1
// missing gives 0 in front, 3 give 2, 5 give 2, 7 give 4. Leading blanks are removed in one
// assignment and each added blank is another, so "  ab" left-aligned to 6 costs 1 + 4 = 5. A
// successful conversion writes only the value of the field's own type, a failed one sets both to
// 0. Empty text is not converted, but padding can fill it first: five blanks then fail, "0|00"
// gives 0.
const ExitCase kExits[] = {
    // Text padding.
    {"LeftRemovesBlanksThenPads", etString, etAlignLeft, 6, 0, "  ab", "ab    ", 5, kKeep,
     kKeepFloat},
    {"RightPrependsBlanks", etString, etAlignRight, 6, 0, "  ab", "    ab", 2, kKeep, kKeepFloat},
    {"CentreTwoMissingSplitEvenly", etString, etAlignCenter, 6, 0, "abcd", " abcd ", 2, kKeep,
     kKeepFloat},
    {"CentreOneMissingNoneInFront", etString, etAlignCenter, 6, 0, "abcde", "abcde ", 1, kKeep,
     kKeepFloat},
    {"CentreThreeMissingTwoInFront", etString, etAlignCenter, 6, 0, "abc", "  abc ", 3, kKeep,
     kKeepFloat},
    {"CentreFourMissing", etString, etAlignCenter, 6, 0, "ab", "  ab  ", 4, kKeep, kKeepFloat},
    {"CentreFiveMissingTwoInFront", etString, etAlignCenter, 7, 0, "ab", "  ab   ", 5, kKeep,
     kKeepFloat},
    {"CentreSevenMissingFourInFront", etString, etAlignCenter, 8, 0, "a", "    a   ", 7, kKeep,
     kKeepFloat},
    {"RightToFive", etString, etAlignRight, 5, 0, "ab", "   ab", 3, kKeep, kKeepFloat},
    {"LeftToSeven", etString, etAlignLeft, 7, 0, "ab", "ab     ", 5, kKeep, kKeepFloat},
    {"LeftLongerOnlyLosesLeadingBlanks", etString, etAlignLeft, 3, 0, "  abcd", "abcd", 1, kKeep,
     kKeepFloat},
    {"LeftOnlyBlanksBecomesPadding", etString, etAlignLeft, 3, 0, "  ", "   ", 4, kKeep,
     kKeepFloat},
    {"RightLongerNeverCut", etString, etAlignRight, 3, 0, "abcdef", "abcdef", 0, kKeep, kKeepFloat},
    {"CentreLongerNeverCut", etString, etAlignCenter, 3, 0, "abcdef", "abcdef", 0, kKeep,
     kKeepFloat},
    {"RightExactLengthUnchanged", etString, etAlignRight, 3, 0, "abc", "abc", 0, kKeep, kKeepFloat},
    {"EmptyStringNotPadded", etString, etAlignRight, 5, 0, "", "", 0, kKeep, kKeepFloat},
    {"StringValueAlignPadsNothing", etString, etAlignValue, 5, 0, "ab", "ab", 0, kKeep, kKeepFloat},
    {"StringNoneAlignPadsNothing", etString, etAlignNone, 5, 0, "ab", "ab", 0, kKeep, kKeepFloat},
    {"StringZeroLengthPadsNothing", etString, etAlignRight, 0, 0, "ab", "ab", 0, kKeep, kKeepFloat},
    {"StringNegativeLengthPadsNothing", etString, etAlignLeft, -4, 0, "  ab", "  ab", 0, kKeep,
     kKeepFloat},
    {"StringMinusStaysInPlace", etString, etAlignNone, 0, 0, "12-", "12-", 0, kKeep, kKeepFloat},
    // Integers.
    {"IntegerPaddedToFive", etInteger, etAlignValue, 5, 0, "42", "   42", 3, 42, kKeepFloat},
    {"IntegerPaddedToSix", etInteger, etAlignValue, 6, 0, "42", "    42", 4, 42, kKeepFloat},
    {"IntegerPaddedToSeven", etInteger, etAlignValue, 7, 0, "42", "     42", 5, 42, kKeepFloat},
    {"IntegerLongerThanLength", etInteger, etAlignValue, 5, 0, "1234567", "1234567", 0, 1234567,
     kKeepFloat},
    {"IntegerRightAlignIsForText", etInteger, etAlignRight, 5, 0, "42", "42", 0, 42, kKeepFloat},
    {"IntegerEmptyKeepsValues", etInteger, etAlignNone, 0, 0, "", "", 0, kKeep, kKeepFloat},
    {"IntegerEmptyPaddedBlanksDoNotConvert", etInteger, etAlignValue, 5, 0, "", "     ", 5, 0,
     0.0L},
    {"IntegerMinusAfterDigitsMovesToFront", etInteger, etAlignNone, 0, 0, "123-", "-123", 1, -123,
     kKeepFloat},
    {"IntegerMinusBetweenDigitsMovesToFront", etInteger, etAlignNone, 0, 0, "12-3", "-123", 1, -123,
     kKeepFloat},
    {"IntegerMinusInFrontStays", etInteger, etAlignNone, 0, 0, "-5", "-5", 0, -5, kKeepFloat},
    {"IntegerMinusGoesInFrontOfPadding", etInteger, etAlignValue, 6, 0, "42-", "-   42", 4, 0,
     0.0L},
    {"IntegerNotANumberZeroesBoth", etInteger, etAlignNone, 0, 0, "12#", "12#", 0, 0, 0.0L},
    {"IntegerLoneMinusZeroesBoth", etInteger, etAlignNone, 0, 0, "-", "-", 0, 0, 0.0L},
    {"IntegerLargest", etInteger, etAlignNone, 0, 0, "2147483647", "2147483647", 0, 2147483647,
     kKeepFloat},
    {"IntegerSmallest", etInteger, etAlignNone, 0, 0, "-2147483648", "-2147483648", 0,
     -2147483647 - 1, kKeepFloat},
    {"IntegerOverflowZeroesBoth", etInteger, etAlignNone, 0, 0, "2147483648", "2147483648", 0, 0,
     0.0L},
    {"IntegerTrailingBlankZeroesBoth", etInteger, etAlignNone, 0, 0, "42 ", "42 ", 0, 0, 0.0L},
    // Decimals.
    {"FloatWholeGetsSeparatorAndZeros", etFloat, etAlignNone, 0, 2, "12", "12|00", 3, kKeep, 12.0L},
    {"FloatOneDecimalGetsOneZero", etFloat, etAlignNone, 0, 2, "12|3", "12|30", 1, kKeep, 12.3L},
    {"FloatThreeDecimalsTruncated", etFloat, etAlignNone, 0, 2, "12|345", "12|34", 1, kKeep,
     12.34L},
    {"FloatTruncationNeverRoundsUp", etFloat, etAlignNone, 0, 2, "0|999", "0|99", 1, kKeep, 0.99L},
    {"FloatExactDecimalsUnchanged", etFloat, etAlignNone, 0, 2, "1|25", "1|25", 0, kKeep, 1.25L},
    {"FloatTrailingSeparator", etFloat, etAlignNone, 0, 2, "12|", "12|00", 2, kKeep, 12.0L},
    {"FloatEmptyWithPrecisionBecomesZero", etFloat, etAlignNone, 0, 2, "", "0|00", 4, kKeep, 0.0L},
    {"FloatEmptyWithoutPrecisionKeepsValues", etFloat, etAlignNone, 0, 0, "", "", 0, kKeep,
     kKeepFloat},
    {"FloatNoPrecisionConvertsAsTyped", etFloat, etAlignNone, 0, 0, "3|25", "3|25", 0, kKeep,
     3.25L},
    {"FloatPaddedWithZerosToSeven", etFloat, etAlignValue, 7, 2, "1|5", "0001|50", 4, kKeep, 1.5L},
    {"FloatPaddedWithZerosToFive", etFloat, etAlignValue, 5, 0, "7", "00007", 4, kKeep, 7.0L},
    {"FloatLongerThanLengthNeverCut", etFloat, etAlignValue, 5, 2, "123456|78", "123456|78", 0,
     kKeep, 123456.78L},
    {"FloatEmptyPaddedToSeven", etFloat, etAlignValue, 7, 2, "", "0000|00", 7, kKeep, 0.0L},
    {"FloatMinusAtEndMovesToFront", etFloat, etAlignNone, 0, 2, "12|5-", "-12|50", 2, kKeep,
     -12.5L},
    {"FloatMinusInsideMovesToFront", etFloat, etAlignNone, 0, 0, "1-2|5", "-12|5", 1, kKeep,
     -12.5L},
    {"FloatMinusThenZerosDoNotConvert", etFloat, etAlignValue, 7, 2, "-1|5", "00-1|50", 3, 0, 0.0L},
    {"FloatHashZeroesBoth", etFloat, etAlignNone, 0, 0, "#1", "#1", 0, 0, 0.0L},
    {"FloatPointUnderCommaIsNoSeparator", etFloat, etAlignNone, 0, 2, "12.5", "12.5,00", 3, 0, 0.0L,
     Locales::CommaOnly},
    {"FloatCommaUnderPointIsNoSeparator", etFloat, etAlignNone, 0, 2, "12,5", "12,5.00", 3, 0, 0.0L,
     Locales::PointOnly},
};

class ExitTable : public ::testing::TestWithParam<ExitCase>
{
};

TEST_P(ExitTable, UnderCommaAndPoint)
{
    const ExitCase& row = GetParam();
    for (const RegionalSettings* settings : {&kComma, &kPoint}) {
        if (!runsUnder(row.locales, *settings))
            continue;
        SCOPED_TRACE(std::string("decimal separator ") + settings->decimalSeparator);
        // Text and values are made anew for each setting, so neither the assignment count nor a
        // converted value carries over.
        RecordedText text(withSeparator(row.text, settings->decimalSeparator));
        EditValues values{kInitialInteger, kInitialFloat};
        // Rows with a minus show the order of the steps. An integer is padded before its minus
        // moves: "42-" to length 6 becomes "   42-", then "-   42", which does not convert. In a
        // decimal the minus moves before the decimals are completed, "12|5-" to "-12|5" to
        // "-12|50". Zeros that fill the length come after that, so "-1|5" ends as "00-1|50" and
        // yields 0.
        formatEditOnExit(text, {row.type, row.align, row.length, row.precision}, *settings, values);
        EXPECT_EQ(text.text(), withSeparator(row.expectedText, settings->decimalSeparator));
        EXPECT_EQ(text.assignments.size(), row.assignments);
        EXPECT_EQ(values.valueInteger,
                  row.valueInteger == kKeep ? kInitialInteger : row.valueInteger);
        // Exact comparison in long double: where that type is wider than double, 12.3L matches
        // only if the text was converted without passing through a double.
        EXPECT_EQ(values.valueFloat, row.valueFloat == kKeepFloat ? kInitialFloat : row.valueFloat);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExitTable, ::testing::ValuesIn(kExits), vek::test::byName);

TEST(ExitSequence, EachPaddingCharacterIsOneAssignment)
{
    // Five blanks are missing from "ab": the two in front are written first, then the three
    // behind.
    RecordedText centred("ab");
    EditValues values;
    formatEditOnExit(centred, {etString, etAlignCenter, 7, 0}, kComma, values);
    EXPECT_EQ(centred.assignments,
              (std::vector<std::string>{" ab", "  ab", "  ab ", "  ab  ", "  ab   "}));

    // Two zeros complete the three decimals, which makes "-1,500" six characters long. Two more
    // then fill the length of 8 from the front and land before the minus.
    RecordedText decimal("-1,5");
    formatEditOnExit(decimal, {etFloat, etAlignValue, 8, 3}, kComma, values);
    EXPECT_EQ(decimal.assignments,
              (std::vector<std::string>{"-1,50", "-1,500", "0-1,500", "00-1,500"}));
}

// A change handler that rewrites the text is seen by the next step: every step reads the
// edit's current text (the separator step is followed by exactly P zeros).
class RewritingText : public RecordedText
{
public:
    using RecordedText::RecordedText;
    void setText(const std::string& text) override
    {
        // The qualified call reaches the base class, which stores and records the rewritten text.
        // Only the exact text "12," is changed, so later assignments pass through as they are.
        RecordedText::setText(text == "12," ? std::string("12,9") : text);
    }
};

TEST(ExitSequence, StepsReadTheCurrentText)
{
    // "12" gets its separator, the handler turns "12," into "12,9", and the two zeros are added to
    // that. A step working on its own copy of the text would write "12,0" and "12,00" and lose the
    // 9.
    RewritingText text("12");
    EditValues values;
    formatEditOnExit(text, {etFloat, etAlignNone, 0, 2}, kComma, values);
    EXPECT_EQ(text.text(), "12,900");
    // The conversion, too, reads the edit's final text and not the "12" it started with.
    EXPECT_EQ(values.valueFloat, 12.9L);
}

} // namespace
