/*
 * Pins down the form body byte for byte: a table of whole forms goes through encodeForm, and a
 * loop sends each of the 256 byte values through encodeValue. Letters and digits stay, a space
 * becomes a plus, and other bytes become a percent sign with two uppercase hex digits.
 */
#include "platform/core/http/HttpClient.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using vek::HttpClient;

struct FormCase
{
    const char* name;
    std::vector<std::string> fields;
    const char* body;
};

// A field splits at its first equals sign and just the value is encoded: "q=select 1=1" gives
// "q=select+1%3D1&". The ampersand follows each field, the last one included.
const FormCase kForms[] = {
    {"LoginExample", {"db=server:/dados/base.gdb", "u=ana maria", "p="},
     "db=server%3A%2Fdados%2Fbase%2Egdb&u=ana+maria&p=&"},
    {"LettersAndDigitsKept", {"q=abcXYZ019"}, "q=abcXYZ019&"},
    {"PunctuationEncoded", {"q=-_.~*'()!"}, "q=%2D%5F%2E%7E%2A%27%28%29%21&"},
    {"FormSyntaxEncoded", {"q=a=b&c+d%"}, "q=a%3Db%26c%2Bd%25&"},
    {"Cp1252Bytes", {"q=S\xE3o Jo\xE3o \x80"}, "q=S%E3o+Jo%E3o+%80&"},
    {"ControlBytes", {std::string("q=a\r\nb\tc\0d", 10)}, "q=a%0D%0Ab%09c%00d&"},
    {"NameNotEncoded", {"a b=c d"}, "a b=c+d&"},
    {"FirstEqualsSplits", {"q=select 1=1"}, "q=select+1%3D1&"},
    {"LineWithoutEquals", {"flag"}, "flag=&"},
    {"NoFields", {}, ""},
    {"SqlStatement",
     {"z=true", "q=select * from clientes where codigo = 5"},
     "z=true&q=select+%2A+from+clientes+where+codigo+%3D+5&"},
};

class FormEncoding : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(FormEncoding, WritesTheExactBody)
{
    EXPECT_EQ(HttpClient::encodeForm(GetParam().fields), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Table, FormEncoding, ::testing::ValuesIn(kForms), vek::test::byName);

TEST(FormEncoding, EveryByteOutsideLettersAndDigitsIsEscaped)
{
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const std::string encoded = HttpClient::encodeValue(std::string(1, c));
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alphanumeric)
            EXPECT_EQ(encoded, std::string(1, c));
        else if (c == ' ')
            EXPECT_EQ(encoded, "+");
        else {
            char expected[4];
            // Formats byte and not c: where char is signed, c is negative from 128 up and would
            // print more than two digits.
            std::snprintf(expected, sizeof expected, "%%%02X", byte);
            EXPECT_EQ(encoded, expected) << byte;
        }
    }
}

} // namespace
