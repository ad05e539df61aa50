/*
 * Checks the conversions between Windows-1252 bytes, UTF-16, UTF-8 and single code points. Tables
 * cover the irregular bytes, selected code points and valid or malformed UTF-8, while loops over
 * the 256 byte values cover the rest. Two ways of handling characters without a byte are kept
 * apart: the conversions from UTF-16 and from code points put a question mark in their place,
 * whereas the one from UTF-8 refuses the whole text and returns false.
 */
#include "platform/core/text/Cp1252.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HighByteCase
{
    const char* name;
    unsigned char byte;
    // One UTF-16 unit is enough here, as none of these characters lies above U+FFFF. The five
    // bytes without an assigned character map to the control code of the same number, 0x81 to
    // U+0081 for example, so that they survive a round trip.
    char16_t unicode;
};

// The bytes 0x80 to 0x9F, where Windows-1252 differs from Latin-1.
const HighByteCase kHighBytes[] = {
    {"Euro", 0x80, u'\u20AC'},           {"Undefined81", 0x81, u'\u0081'},
    {"LowQuote", 0x82, u'\u201A'},       {"Florin", 0x83, u'\u0192'},
    {"LowDoubleQuote", 0x84, u'\u201E'}, {"Ellipsis", 0x85, u'\u2026'},
    {"Dagger", 0x86, u'\u2020'},         {"DoubleDagger", 0x87, u'\u2021'},
    {"Circumflex", 0x88, u'\u02C6'},     {"PerMille", 0x89, u'\u2030'},
    {"SCaron", 0x8A, u'\u0160'},         {"LeftAngle", 0x8B, u'\u2039'},
    {"OELigature", 0x8C, u'\u0152'},     {"Undefined8D", 0x8D, u'\u008D'},
    {"ZCaron", 0x8E, u'\u017D'},         {"Undefined8F", 0x8F, u'\u008F'},
    {"Undefined90", 0x90, u'\u0090'},    {"LeftQuote", 0x91, u'\u2018'},
    {"RightQuote", 0x92, u'\u2019'},     {"LeftDoubleQuote", 0x93, u'\u201C'},
    {"RightDoubleQuote", 0x94, u'\u201D'}, {"Bullet", 0x95, u'\u2022'},
    {"EnDash", 0x96, u'\u2013'},         {"EmDash", 0x97, u'\u2014'},
    {"SmallTilde", 0x98, u'\u02DC'},     {"TradeMark", 0x99, u'\u2122'},
    {"SmallSCaron", 0x9A, u'\u0161'},    {"RightAngle", 0x9B, u'\u203A'},
    {"SmallOELigature", 0x9C, u'\u0153'}, {"Undefined9D", 0x9D, u'\u009D'},
    {"SmallZCaron", 0x9E, u'\u017E'},    {"YDiaeresis", 0x9F, u'\u0178'},
};

class Cp1252HighBytes : public ::testing::TestWithParam<HighByteCase>
{
};

TEST_P(Cp1252HighBytes, MapsBothWays)
{
    const HighByteCase& row = GetParam();
    const std::string byte(1, static_cast<char>(row.byte));
    EXPECT_EQ(vek::fromCp1252(byte), std::u16string(1, row.unicode));
    EXPECT_EQ(vek::toCp1252(std::u16string(1, row.unicode)), byte);
}

// The lookup for a single code point must agree with the string conversion tested above for the
// same rows.
TEST_P(Cp1252HighBytes, CodePointGivesTheByte)
{
    const HighByteCase& row = GetParam();
    EXPECT_EQ(vek::cp1252OfCodePoint(row.unicode), static_cast<char>(row.byte));
}

INSTANTIATE_TEST_SUITE_P(Table, Cp1252HighBytes, ::testing::ValuesIn(kHighBytes),
                         vek::test::byName);

TEST(Cp1252, EveryByteRoundTrips)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const std::u16string wide = vek::fromCp1252(all);
    ASSERT_EQ(wide.size(), 256u);
    for (int byte = 0; byte < 256; ++byte) {
        // Outside 0x80 to 0x9F a byte and its code point have the same number; the bytes in
        // between are left to the table above.
        if (byte < 0x80 || byte >= 0xA0) {
            EXPECT_EQ(static_cast<int>(wide[static_cast<std::size_t>(byte)]), byte) << byte;
        }
    }
    // Getting the same 256 bytes back also proves that no two bytes share a character.
    EXPECT_EQ(vek::toCp1252(wide), all);
}

TEST(Cp1252, CharactersOutsideBecomeQuestionMarks)
{
    EXPECT_EQ(vek::toCp1252(u"a\u0100b"), "a?b");          // Latin A with macron
    EXPECT_EQ(vek::toCp1252(u"\u4E2D\u6587"), "??");        // two CJK characters
    EXPECT_EQ(vek::toCp1252(u"x\U0001F600y"), "x?y");       // a surrogate pair is one character
    EXPECT_EQ(vek::toCp1252(u"\u00A0\u00FF"), "\xA0\xFF");  // Latin-1 upper half kept
    EXPECT_EQ(vek::toCp1252(u"Relat\u00F3rio"), "Relat\xF3rio");
}

TEST(Cp1252, ToUtf8WritesOneToThreeBytesPerCharacter)
{
    EXPECT_EQ(vek::cp1252ToUtf8("abc"), "abc");
    // 0xE9 is 11 101001 in binary, which UTF-8 splits into 0xC3 and 0xA9.
    EXPECT_EQ(vek::cp1252ToUtf8("s\xE9"), "s\xC3\xA9");          // é
    EXPECT_EQ(vek::cp1252ToUtf8("\x80"), "\xE2\x82\xAC");        // euro sign
    EXPECT_EQ(vek::cp1252ToUtf8("\x93x\x94"), "\xE2\x80\x9Cx\xE2\x80\x9D");
    // The lengths are given explicitly because a string built from the bare literal would end at
    // the leading zero byte. It also checks that a zero byte inside the text does not cut the
    // conversion short.
    EXPECT_EQ(vek::cp1252ToUtf8(std::string("\0\xFF", 2)), std::string("\0\xC3\xBF", 3));
}

struct CodePointCase
{
    const char* name;
    char32_t codePoint;
    char byte;
};

// U+0080 gives a question mark because byte 0x80 is taken by the euro sign, U+20AC, whereas U+0081
// in the earlier table does have its byte. Surrogates and values above U+10FFFF get the same
// answer instead of an error.
const CodePointCase kCodePoints[] = {
    {"Nul", 0x00, '\0'},
    {"Ascii", U'A', 'A'},
    {"LastAscii", 0x7F, '\x7F'},
    {"NoBreakSpace", 0xA0, '\xA0'},
    {"EAcute", 0xE9, '\xE9'},
    {"YDiaeresisLatin1", 0xFF, '\xFF'},
    {"C1ControlWithoutAGlyph", 0x80, '?'},
    {"LatinAWithMacron", 0x100, '?'},
    {"LoneSurrogate", 0xD800, '?'},
    {"Emoji", 0x1F600, '?'},
    {"BeyondUnicode", 0x110000, '?'},
};

class Cp1252CodePoints : public ::testing::TestWithParam<CodePointCase>
{
};

TEST_P(Cp1252CodePoints, GiveTheirByteOrAQuestionMark)
{
    EXPECT_EQ(vek::cp1252OfCodePoint(GetParam().codePoint), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Table, Cp1252CodePoints, ::testing::ValuesIn(kCodePoints),
                         vek::test::byName);

struct Utf8Case
{
    const char* name;
    std::string utf8;
    bool converts;
    // Compared only when converts is true; what the output holds after a refusal is not checked.
    std::string cp1252;
};

// The letter e is written \x65 after another escape because it is a hexadecimal digit and would
// otherwise be read as part of that escape. Among the refused rows, C4 80 is valid UTF-8 for
// U+0100 but has no byte, C0 AF is a slash spelled with two bytes instead of one, and ED A0 80
// encodes the surrogate U+D800. A real question mark converts, so the returned flag tells it apart
// from a character that does not fit.
const Utf8Case kUtf8Cases[] = {
    {"Ascii", "/tmp/demo.fdb", true, "/tmp/demo.fdb"},
    {"Latin1", "/tmp/P\xC3\xA3\x65s/S\xC3\xA3o.fdb", true, "/tmp/P\xE3\x65s/S\xE3o.fdb"},
    {"EuroSign", "\xE2\x82\xAC", true, "\x80"},
    {"QuestionMark", "?", true, "?"},
    {"OutsideTheCodePage", "\xC4\x80", false, ""},
    {"Emoji", "\xF0\x9F\x98\x80", false, ""},
    {"CutSequence", "a\xC3", false, ""},
    {"LoneContinuation", "\x80", false, ""},
    {"Overlong", "\xC0\xAF", false, ""},
    {"EncodedSurrogate", "\xED\xA0\x80", false, ""},
};

class Utf8ToCp1252 : public ::testing::TestWithParam<Utf8Case>
{
};

TEST_P(Utf8ToCp1252, ConvertsOrRefuses)
{
    std::string out;
    EXPECT_EQ(vek::utf8ToCp1252(GetParam().utf8, out), GetParam().converts);
    if (GetParam().converts) {
        EXPECT_EQ(out, GetParam().cp1252);
        // Converting back must restore the original bytes, so an accepted text loses nothing.
        EXPECT_EQ(vek::cp1252ToUtf8(out), GetParam().utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8ToCp1252, ::testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cp1252, AppendingUtf8KeepsWhatIsThereAndMatchesTheWholeConversion)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    // Starts with some content, so an append that overwrote or cleared its target would be
    // noticed.
    std::string out = "kept:";
    vek::appendCp1252AsUtf8(out, all);
    EXPECT_EQ(out, "kept:" + vek::cp1252ToUtf8(all));
    EXPECT_EQ(vek::fromCp1252(all).size(), 256u);
}

} // namespace
