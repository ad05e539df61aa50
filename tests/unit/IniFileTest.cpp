#include "platform/core/text/IniFile.h"
#include "support/RowName.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using vek::IniFile;

struct IntegerCase
{
    const char* name;
    const char* text;
    std::int32_t expected;
};

// Differs from every number the table expects from a valid text, so a result of -7 can only mean
// that the text was refused.
constexpr std::int32_t kDefault = -7;

// Hexadecimal may start with 0x, $ or a bare x, in either case and after a sign: "-$10" is -16.
// The whole text has to be a number, so "80a" gives the default and not 80. $80000000 is
// 2147483648, one too many, and is refused instead of wrapping to a negative value. The smallest
// value is written as a subtraction because 2147483648 doesn't fit an int literal.
const IntegerCase kIntegers[] = {
    {"Decimal", "8080", 8080},
    {"Zero", "0", 0},
    {"Negative", "-42", -42},
    {"PlusSign", "+42", 42},
    {"LowerHexPrefix", "0x1F90", 8080},
    {"UpperHexPrefix", "0X1f90", 8080},
    {"DollarHex", "$1F90", 8080},
    {"BareLowerX", "x1F90", 8080},
    {"BareUpperX", "X10", 16},
    {"SignedHex", "-$10", -16},
    {"HexOne", "0x1", 1},
    {"Largest", "2147483647", 2147483647},
    {"Smallest", "-2147483648", -2147483647 - 1},
    {"LargestHex", "$7FFFFFFF", 2147483647},
    {"AboveRange", "2147483648", kDefault},
    {"BelowRange", "-2147483649", kDefault},
    {"HexAboveRange", "$80000000", kDefault},
    {"HugeNumber", "99999999999999999999999", kDefault},
    {"TrailingLetter", "80a", kDefault},
    {"Empty", "", kDefault},
    {"Word", "yes", kDefault},
    {"WordTrue", "true", kDefault},
    {"SignAlone", "-", kDefault},
    {"PrefixAlone", "0x", kDefault},
    {"DollarAlone", "$", kDefault},
    {"BadHexDigit", "$1G", kDefault},
    {"InnerBlank", "80 80", kDefault},
    {"Decimals", "1.5", kDefault},
    {"DoubleSign", "--1", kDefault},
};

class ProfileIntegers : public ::testing::TestWithParam<IntegerCase>
{
};

TEST_P(ProfileIntegers, FollowTheProfileRules)
{
    EXPECT_EQ(IniFile::toInteger(GetParam().text, kDefault), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileIntegers, ::testing::ValuesIn(kIntegers), vek::test::byName);

// A profile written to a temporary file for one test, removed afterwards.
class ProfileFile : public ::testing::Test
{
protected:
    void write(const std::string& text)
    {
        // Binary mode stops the library from translating line ends; the stream closes with the
        // statement, so the text is on disk before an IniFile opens it.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    std::string m_path = (std::filesystem::temp_directory_path()
                          / ("vek-ini-" + std::to_string(::getpid()) + ".ini"))
                             .string();
};

TEST_F(ProfileFile, ReadsSectionsKeysAndValues)
{
    // The text sets several traps: a key of the same name in an earlier section, names in another
    // case, blanks around the value, a repeated key, and a second section that differs from the
    // first only in case.
    write("; comment\r\n"
          "[Other]\r\n"
          "URLBase=http://wrong\r\n"
          "[general]\r\n"
          "  urlbase =  http://127.0.0.1:8080/vek  \r\n"
          "ProxyPorta=0x1F90\r\n"
          "Quoted=\"  spaced  \"\r\n"
          "Accented=S\xE3o Paulo\r\n"
          "Empty=\r\n"
          "URLBase=http://second\r\n"
          "[General]\r\n"
          "ProxyHost=ignored\r\n");
    const IniFile ini(m_path);
    EXPECT_TRUE(ini.sectionExists("GENERAL"));
    EXPECT_EQ(ini.readString("General", "URLBase", "d"), "http://127.0.0.1:8080/vek");
    EXPECT_EQ(ini.readInteger("General", "ProxyPorta", 0), 8080);
    // Quotes are removed but protect the blanks inside them from trimming.
    EXPECT_EQ(ini.readString("General", "Quoted", "d"), "  spaced  ");
    EXPECT_EQ(ini.readString("General", "Accented", "d"), "S\xE3o Paulo");
    EXPECT_EQ(ini.readString("General", "Empty", "d"), "");
    // An empty value exists as a string, hence "" and not "d" above, but it is no number, so here
    // the default applies.
    EXPECT_EQ(ini.readInteger("General", "Empty", 5), 5);
    // Only the first of two sections with the same name is searched; the second is not merged into
    // it, so its ProxyHost is not found.
    EXPECT_EQ(ini.readString("General", "ProxyHost", "d"), "d");
    EXPECT_EQ(ini.readString("Missing", "URLBase", "d"), "d");
}

TEST_F(ProfileFile, CutsLongTextAt2047Characters)
{
    const std::string longText(3000, 'a');
    // The number's text is 2049 characters long. Read in full it would be 12; cut after 2047
    // characters it is all zeros.
    write("[General]\nURLBase=" + longText + "\nProxyPorta=" + std::string(2047, '0') + "12\n");
    const IniFile ini(m_path);
    EXPECT_EQ(ini.readString("General", "URLBase", ""), std::string(2047, 'a'));
    // The number is read from the cut text: 2047 zeros, the digits after them are gone.
    EXPECT_EQ(ini.readInteger("General", "ProxyPorta", 9), 0);
}

struct BoolCase
{
    const char* name;
    const char* line;
    bool expected;
};

// Any number other than 0 is true, negative ones included. Words, an empty value, a missing key
// and 4294967296, which is beyond 32 bits, fall back to the default, false here.
const BoolCase kBools[] = {
    {"One", "WebServerActive=1", true},
    {"Two", "WebServerActive=2", true},
    {"Hex", "WebServerActive=0x1", true},
    {"Negative", "WebServerActive=-1", true},
    {"Zero", "WebServerActive=0", false},
    {"Yes", "WebServerActive=yes", false},
    {"True", "WebServerActive=true", false},
    {"Empty", "WebServerActive=", false},
    {"OutOfRange", "WebServerActive=4294967296", false},
    {"MissingKey", "Other=1", false},
};

// Adds the parameter through WithParamInterface because ProfileFile already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class ProfileBooleans : public ProfileFile, public ::testing::WithParamInterface<BoolCase>
{
};

TEST_P(ProfileBooleans, ReadAsIntegers)
{
    write(std::string("[General]\n") + GetParam().line + "\n");
    EXPECT_EQ(IniFile(m_path).readBool("General", "WebServerActive", false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileBooleans, ::testing::ValuesIn(kBools), vek::test::byName);

TEST(IniFile, MissingFileIsAnEmptyProfile)
{
    const IniFile ini("/nonexistent/vek/VEK.ini");
    EXPECT_FALSE(ini.sectionExists("General"));
    EXPECT_EQ(ini.readString("General", "URLBase", "x"), "x");
    EXPECT_EQ(ini.readInteger("General", "ProxyPorta", 3), 3);
}

TEST(IniFile, SettingsPathComesFromTheEnvironment)
{
    const vek::test::ScopedVariable restore("VEK_INI", "/tmp/some.ini");
    EXPECT_EQ(IniFile::settingsPath(), "/tmp/some.ini");
    vek::test::setVariable("VEK_INI", "");
    EXPECT_EQ(IniFile::settingsPath(), "/etc/vek/VEK.ini");
    vek::test::setVariable("VEK_INI", nullptr);
    EXPECT_EQ(IniFile::settingsPath(), "/etc/vek/VEK.ini");
}

} // namespace

namespace {

struct UnusableProfileCase
{
    const char* name;
    std::function<void(const std::string& path)> make;
};

// The assertion inside the NamedPipe lambda leaves only the lambda when it fails; the test body
// still carries on.
const UnusableProfileCase kUnusableProfiles[] = {
    {"NamedPipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"Folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
    {"TooLong",
     [](const std::string& path) {
         // Starts with a valid section and flag, so reading even the beginning of the file would
         // make the checks fail. It is then stretched to one byte over the limit.
         std::ofstream(path, std::ios::binary) << "[General]\nWebServerActive=1\n";
         std::filesystem::resize_file(path, IniFile::kMaxFileBytes + 1);
     }},
};

class UnusableProfile : public ProfileFile,
                        public ::testing::WithParamInterface<UnusableProfileCase>
{
protected:
    // Also copes with a folder that is no longer empty, which the plain remove of the base class
    // would not.
    void TearDown() override { std::filesystem::remove_all(m_path); }
};

// No settings, at once: a named pipe is never waited on (the alarm ends a test that blocks), a
// folder or an overlong file is not read.
TEST_P(UnusableProfile, IsAnEmptyProfile)
{
    // Must come before the IniFile is constructed, which is where the path is opened and where a
    // pipe without a writer could block.
    GetParam().make(m_path);
    ::alarm(20);
    const IniFile ini(m_path);
    ::alarm(0);
    EXPECT_FALSE(ini.sectionExists("General"));
    EXPECT_FALSE(ini.readBool("General", "WebServerActive", false));
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableProfile, ::testing::ValuesIn(kUnusableProfiles),
                         vek::test::byName);

TEST_F(ProfileFile, LastLineWithoutLineEndIsRead)
{
    // The last value ends at the end of the file; a reader that handled lines only on a line break
    // would lose ProxyPorta.
    write("[General]\r\nURLBase=http://a\r\nProxyPorta=8080");
    const IniFile ini(m_path);
    EXPECT_EQ(ini.readString("General", "URLBase", "d"), "http://a");
    EXPECT_EQ(ini.readInteger("General", "ProxyPorta", 0), 8080);
}

} // namespace
