/*
 * Runs vek::decompressStream on whole, offset, exhausted, damaged and oversized input and checks
 * what reaches the target stream and where its positions end up. The input is built at run time:
 * generated text is compressed, then cut short or altered to make the damaged samples. A
 * successful call writes at the target's current position and rewinds it, which lets the last test
 * load a data set straight from the target. In the damaged cases the target must stay empty.
 */
#include "data/VEKUtils.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "support/ExpectThrowKind.h"
#include "support/PacketSamples.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <sstream>
#include <string>

namespace {

// About a megabyte of text that compresses like a packet does: repeated words and numbers.
std::string megabyte()
{
    std::string text;
    // The fixed seed gives the same text on every run, so the cut points and the changed bytes of
    // the damaged samples do not wander.
    std::mt19937 random(7);
    while (text.size() < (1u << 20))
        text +=
            "<ROW PEDIDO=\"" + std::to_string(random() % 100000) + "\" CIDADE=\"S\xE3o Paulo\"/>";
    return text;
}

std::string gzipOf(const std::string& data)
{
    z_stream stream{};
    // Window bits 31 are 15 for the largest window plus 16, which makes zlib write a gzip wrapper
    // instead of its own header.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets a single deflate call with Z_FINISH complete the stream; the
    // unused tail is cut off afterwards.
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Reads the target without seeking first, so it gets the whole text only because decompressStream
// rewinds. The target belongs to the caller, who can look at its positions afterwards.
std::string inflatedVia(const std::string& compressed, std::stringstream& target)
{
    std::stringstream source(compressed);
    vek::decompressStream(source, target);
    std::string result(std::istreambuf_iterator<char>(target), {});
    return result;
}

TEST(DecompressStream, InflatesAWholeStreamAndRewindsTheTarget)
{
    const std::string data = megabyte();
    std::stringstream target;
    EXPECT_EQ(inflatedVia(vek::deflateZlib(data), target), data);
    // The write position is the one to check: reading the result has already moved the read
    // position to the end.
    EXPECT_EQ(target.tellp(), 0);
}

TEST(DecompressStream, ReadsFromTheSourcePositionAndWritesAtTheTargetPosition)
{
    std::stringstream source("skip" + vek::deflateZlib("packet"));
    source.seekg(4);
    std::stringstream target;
    target << "before:";
    vek::decompressStream(source, target);
    EXPECT_EQ(target.tellg(), 0);
    EXPECT_EQ(target.str(), "before:packet");
}

TEST(DecompressStream, NothingLeftInTheSourceOnlyRewindsTheTarget)
{
    std::stringstream source("abc");
    source.seekg(3);
    std::stringstream target("kept");
    // A stringstream built from text starts writing at 0, so without this move the tellp check
    // below would hold even with no rewind.
    target.seekp(4);
    vek::decompressStream(source, target);
    EXPECT_EQ(target.str(), "kept");
    EXPECT_EQ(target.tellg(), 0);
    EXPECT_EQ(target.tellp(), 0);
}

struct DamagedCase
{
    const char* name;
    std::string bytes;
    const char* message;
};

// Works on its own copy, and XOR with a nonzero value is sure to change the byte. The index must
// lie inside the string.
std::string damaged(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

// Must stay above kDamaged: globals of one source file are initialised in order of definition, and
// the table cuts its rows from this string.
const std::string kCompressed = vek::deflateZlib(megabyte());

// A zlib stream is a two-byte header, the deflate data and a four-byte check sum. Dropping three
// bytes therefore leaves all the data but only one byte of the sum, and changing the last byte
// spoils the sum alone.
const DamagedCase kDamaged[] = {
    {"TruncatedNearTheEnd", kCompressed.substr(0, kCompressed.size() - 3),
     "Data decompression error: the compressed data is truncated"},
    {"TruncatedHalfway", kCompressed.substr(0, kCompressed.size() / 2),
     "Data decompression error: the compressed data is truncated"},
    {"HeaderOnly", kCompressed.substr(0, 2),
     "Data decompression error: the compressed data is truncated"},
    {"WrongCheckSum", damaged(kCompressed, kCompressed.size() - 1),
     "Data decompression error: the compressed data is corrupt (incorrect data check)"},
    {"Gzip", gzipOf("packet"),
     "Data decompression error: the compressed data is corrupt (incorrect header check)"},
    {"PlainText", "<?xml version=\"1.0\"?>",
     "Data decompression error: the compressed data is corrupt (incorrect header check)"},
    {"BytesAfterTheEnd", vek::deflateZlib("packet") + "x",
     "Data decompression error: bytes follow the end of the compressed data"},
};

class DecompressStreamDamaged : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(DecompressStreamDamaged, FailsWithoutWritingAnything)
{
    std::stringstream source(GetParam().bytes);
    std::stringstream target;
    EXPECT_THROW_KIND(vek::decompressStream(source, target), vek::EZlibError, GetParam().message);
    // Half of the big sample already inflates to plenty of text, so an empty target means output
    // is held back until the stream has proved whole.
    EXPECT_TRUE(target.str().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, DecompressStreamDamaged, ::testing::ValuesIn(kDamaged),
                         vek::test::byName);

TEST(DecompressStream, CorruptDeflateDataFails)
{
    // A changed byte inside the deflate data: zlib's own message names what it found.
    std::stringstream source(damaged(kCompressed, kCompressed.size() / 3));
    std::stringstream target;
    EXPECT_THROW(vek::decompressStream(source, target), vek::EZlibError);
    EXPECT_TRUE(target.str().empty());
}

TEST(DecompressStream, InflatingPastTheLimitFails)
{
    // A kilobyte that inflates to 10 MB.
    const std::string bomb = vek::deflateZlib(std::string(10 << 20, '\0'), 9);
    std::stringstream source(bomb);
    std::stringstream target;
    // The limit here is 1,048,576 bytes against 10,485,760 inflated. The other tests use the
    // default limit, which admits the text of megabyte(), slightly more than 1 << 20 bytes.
    EXPECT_THROW_KIND(vek::decompressStream(source, target, 1 << 20), vek::EZlibError,
                      "Data decompression error: the answer is larger than the limit of 1 MB allows");
}

TEST(DecompressStream, ThenLoadedIntoADataSet)
{
    const vek::DataPacket packet = vek::test::everyTypePacket();
    std::stringstream source(vek::deflateZlib(vek::writeBinaryPacket(packet)));
    std::stringstream target;
    vek::decompressStream(source, target);
    vek::TClientDataSet data("Qry_Pedidos");
    data.loadFromStream(target);
    EXPECT_EQ(data.data(), packet);
}

} // namespace
