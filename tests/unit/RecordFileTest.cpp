#include "platform/core/base/RecordFile.h"

#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using vek::Record;
using vek::RecordValue;

using vek::test::byName;

// The default magic and version are the ones the tests pass to the reader, so a case overrides one
// of them to get a mismatch.
std::string writeFile(const std::vector<Record>& records, std::string_view magic = "TEST",
                      std::uint32_t version = 1)
{
    vek::RecordWriter writer(magic, version);
    for (const Record& record : records) {
        // The writer is told the value count before the values, so it must equal the number of
        // addValue calls that follow.
        writer.beginRecord(static_cast<std::uint32_t>(record.size()));
        for (const RecordValue& value : record)
            writer.addValue(value);
    }
    return writer.finish();
}

// Little-endian number bytes, for files made by hand.
std::string numberBytes(std::uint64_t value, std::size_t size)
{
    std::string bytes;
    // The lowest byte goes first: 258 in 4 bytes gives 02 01 00 00. The size must not exceed 8,
    // since shifting a 64-bit value by 64 or more is undefined.
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFFu);
    return bytes;
}

// A file with the given payload and a correct header and checksum.
std::string handMade(const std::string& payload)
{
    // Magic, version and payload length take 4 + 4 + 8 = 16 bytes. The checksum covers them as
    // well as the payload, so it is computed before its own 4 bytes are appended.
    std::string file = "TEST" + numberBytes(1, 4) + numberBytes(payload.size(), 8) + payload;
    return file + numberBytes(vek::crc32(file), 4);
}

TEST(RecordFile, CrcOfTheCheckString)
{
    EXPECT_EQ(vek::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(vek::crc32(""), 0u);
    // Passing the checksum of a first part as the second argument continues it, so a text can be
    // summed in pieces.
    EXPECT_EQ(vek::crc32("56789", vek::crc32("1234")), 0xCBF43926u);
}

struct RoundTripCase
{
    std::string name;
    std::vector<Record> records;
};

// A literal is split after a hex escape where the next letter, such as the a of aspas, would be
// read as one more hex digit. The text with a zero byte states its length, 5, because construction
// from a plain char pointer would stop at that zero.
const RoundTripCase kRoundTrips[] = {
    {"NoRecords", {}},
    {"EmptyRecord", {Record{}}},
    {"EveryKind", {{std::monostate{}, std::int64_t{42}, 1500.5, std::string("DN"), true, false}}},
    {"IntegerLimits",
     {{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
       std::int64_t{-1}, std::int64_t{0}}}},
    {"RealsKeepEveryBit",
     {{-0.0, 0.1, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
       std::numeric_limits<double>::infinity(), -123456.789}}},
    {"TextBytesAsTheyAre",
     {{std::string("Jo\xE3o \x80 \x93"
                   "aspas\x94"),
       std::string("a\0b\r\n", 5), std::string()}}},
    {"SeveralRecordsOfDifferentSizes",
     {{std::int64_t{1}}, {}, {std::string("x"), std::monostate{}}, {true}}},
};

class RecordFileRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(RecordFileRoundTrip, ReadsWhatWasWritten)
{
    const std::vector<Record>& records = GetParam().records;
    const std::string file = writeFile(records);
    EXPECT_EQ(vek::readRecordFile(file, "TEST", 1), records);
}

INSTANTIATE_TEST_SUITE_P(RecordFile, RecordFileRoundTrip, ::testing::ValuesIn(kRoundTrips), byName);

TEST(RecordFile, NaNComesBackANaN)
{
    const std::string file = writeFile({{std::numeric_limits<double>::quiet_NaN()}});
    const auto records = vek::readRecordFile(file, "TEST", 1);
    ASSERT_EQ(records.size(), 1u);
    // NaN is unequal to itself, so comparing whole records, as the round-trip table does, would
    // fail even on a right result.
    EXPECT_TRUE(std::isnan(std::get<double>(records[0][0])));
}

const std::vector<Record> kSample = {
    {std::int64_t{1001},
     std::string("Distribuidora Gon\xE7"
                 "alves"),
     1500.5, std::string("DN")},
    {std::int64_t{1002}, std::monostate{}, 20.0, std::string("CH")},
};

// Every cut of a whole file is refused, the empty one included: none reads as a shorter list.
TEST(RecordFile, EveryCutIsRefused)
{
    const std::string file = writeFile(kSample);
    for (std::size_t size = 0; size < file.size(); ++size)
        EXPECT_THROW(vek::readRecordFile(file.substr(0, size), "TEST", 1), vek::EReadError)
            << "cut at " << size;
}

// The checksum catches any one altered byte, wherever it is.
TEST(RecordFile, EveryAlteredByteIsRefused)
{
    const std::string file = writeFile(kSample);
    for (std::size_t at = 0; at < file.size(); ++at) {
        // The masks change the lowest bit, the highest bit and the whole byte.
        for (const int flip : {0x01, 0x80, 0xFF}) {
            std::string altered = file;
            altered[at] = static_cast<char>(static_cast<unsigned char>(altered[at]) ^ flip);
            EXPECT_THROW(vek::readRecordFile(altered, "TEST", 1), vek::EReadError)
                << "byte " << at << " ^ " << flip;
        }
    }
}

struct RefusedCase
{
    std::string name;
    std::string bytes;
    std::string message;
};

// Must stay below kSample: objects like these are initialised in order of definition within a
// source file, and writeFile reads the sample during that initialisation.
const RefusedCase kRefused[] = {
    {"Empty", "", "Record file cut short"},
    {"AnotherMagic", writeFile(kSample, "ELSE"), "Not a record file of this kind"},
    {"AnotherVersion", writeFile(kSample, "TEST", 2), "Record file of version 2, expected 1"},
    {"BytesAfterTheEnd", writeFile(kSample) + "x", "Record file longer than its header says"},
    // Well checked, yet lying inside: a record count, value count or text length past the end
    // must not be believed (nor reserved).
    {"RecordCountPastTheEnd", handMade(numberBytes(0xFFFFFFFFu, 4)), "Record file cut short"},
    {"ValueCountPastTheEnd", handMade(numberBytes(1, 4) + numberBytes(0xFFFFFFF0u, 4)),
     "Record file cut short"},
    {"TextLengthPastTheEnd",
     handMade(numberBytes(1, 4) + numberBytes(1, 4) + "\x03" + numberBytes(0x7FFFFFFFu, 4) + "ab"),
     "Record file cut short"},
    {"UnknownKind", handMade(numberBytes(1, 4) + numberBytes(1, 4) + "\x09"),
     "Record file holds a value of an unknown kind"},
    {"TruthValueOfTwo", handMade(numberBytes(1, 4) + numberBytes(1, 4) + "\x04\x02"),
     "Record file holds a truth value that is neither 0 nor 1"},
    {"PayloadAfterTheLastRecord", handMade(numberBytes(0, 4) + "junk"),
     "Record file holds bytes after its last record"},
};

class RecordFileRefused : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(RecordFileRefused, WithItsReason)
{
    EXPECT_THROW_KIND(vek::readRecordFile(GetParam().bytes, "TEST", 1), vek::EReadError,
                      GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(RecordFile, RecordFileRefused, ::testing::ValuesIn(kRefused), byName);

} // namespace
