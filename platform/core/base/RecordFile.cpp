/*
 * Builds and checks a small binary file held wholly in memory. The writer gathers tagged values in
 * a payload string and puts header, record count and checksum around it only at the end, when the
 * length is known. The reader goes the other way: it settles header, length and checksum before it
 * decodes a single value, and reports bad bytes as EReadError. Both sides share the tags and the
 * little-endian number layout, so a change to one needs the same change to the other.
 */
#include "platform/core/base/RecordFile.h"

#include "platform/core/base/Exception.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <zlib.h>

namespace vek {
namespace {

// These numbers are written into the files, so changing one makes existing files unreadable or
// misread.
enum Tag : unsigned char { TagNull = 0, TagInteger = 1, TagReal = 2, TagText = 3, TagBoolean = 4 };

constexpr std::size_t kMagicSize = 4;
constexpr std::size_t kHeaderSize = kMagicSize + 4 + 8;
static_assert(kHeaderSize == kRecordFileHeaderSize);
constexpr std::size_t kChecksumSize = 4;

// Shifts the bytes out lowest first, so the result does not depend on the host's byte order: 258
// as a 32-bit number becomes 02 01 00 00. A negative value goes through its unsigned twin and
// keeps its two's complement bits.
template <class Number> void putNumber(std::string& out, Number value)
{
    using Unsigned = std::make_unsigned_t<Number>;
    auto bits = static_cast<Unsigned>(value);
    char bytes[sizeof(Number)];
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        bytes[i] = static_cast<char>(bits & 0xFFu);
        bits = static_cast<Unsigned>(bits >> 8);
    }
    out.append(bytes, sizeof bytes);
}

[[noreturn]] void fail(const std::string& reason)
{
    throw EReadError(reason);
}

// Reads the payload, every read checked against what is left.
class PayloadReader
{
public:
    explicit PayloadReader(std::string_view bytes) : m_bytes(bytes) {}

    // Each byte passes through unsigned char first, or one of 0x80 and above could be
    // sign-extended and spoil the higher bits. It is widened before the shift because a 64-bit
    // number shifts by up to 56.
    template <class Unsigned> Unsigned number()
    {
        need(sizeof(Unsigned));
        Unsigned value = 0;
        for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
            value |= static_cast<Unsigned>(
                static_cast<Unsigned>(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i));
        m_at += sizeof(Unsigned);
        return value;
    }

    std::string text(std::size_t size)
    {
        need(size);
        std::string value(m_bytes.substr(m_at, size));
        m_at += size;
        return value;
    }

    std::size_t left() const { return m_bytes.size() - m_at; }

private:
    void need(std::size_t size) const
    {
        // Compared with what is left, not as m_at + size, which could wrap for a huge size. As
        // m_at moves only after this check, it never passes the end and left() cannot wrap either.
        if (size > left())
            fail("Record file cut short");
    }

    std::string_view m_bytes;
    std::size_t m_at = 0;
};

RecordValue readValue(PayloadReader& reader)
{
    switch (reader.number<std::uint8_t>()) {
    case TagNull:
        return std::monostate{};
    case TagInteger:
        return static_cast<std::int64_t>(reader.number<std::uint64_t>());
    case TagReal:
        return std::bit_cast<double>(reader.number<std::uint64_t>());
    case TagText:
        // The length is read first, and text() checks it before it allocates, so a false length of
        // 4 GB fails without taking that memory.
        return reader.text(reader.number<std::uint32_t>());
    case TagBoolean:
        switch (reader.number<std::uint8_t>()) {
        case 0:
            return false;
        case 1:
            return true;
        default:
            fail("Record file holds a truth value that is neither 0 nor 1");
        }
    default:
        fail("Record file holds a value of an unknown kind");
    }
}

} // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc)
{
    // zlib's, which reads several bytes a step: the journal is checked at every change.
    uLong value = crc;
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so long input goes
        // in pieces of at most 1 GB. Feeding each result into the next call gives the same
        // checksum as one pass.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        value = ::crc32(value, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(value);
}

RecordWriter::RecordWriter(std::string_view magic, std::uint32_t version)
    : m_magic(magic.substr(0, kMagicSize)), m_version(version)
{
    m_magic.resize(kMagicSize, '\0');
}

void RecordWriter::reserve(std::size_t payloadBytes)
{
    m_payload.reserve(payloadBytes);
}

// valueCount is written as given and not compared with what follows. The caller must add exactly
// that many values before the next record, or the reader takes a tag for a count.
void RecordWriter::beginRecord(std::uint32_t valueCount)
{
    ++m_recordCount;
    putNumber(m_payload, valueCount);
}

void RecordWriter::addNull()
{
    m_payload += static_cast<char>(TagNull);
}

void RecordWriter::addInteger(std::int64_t value)
{
    m_payload += static_cast<char>(TagInteger);
    putNumber(m_payload, value);
}

void RecordWriter::addReal(double value)
{
    m_payload += static_cast<char>(TagReal);
    putNumber(m_payload, std::bit_cast<std::uint64_t>(value));
}

void RecordWriter::addText(std::string_view value)
{
    m_payload += static_cast<char>(TagText);
    putNumber(m_payload, static_cast<std::uint32_t>(value.size()));
    m_payload.append(value);
}

void RecordWriter::addBoolean(bool value)
{
    m_payload += static_cast<char>(TagBoolean);
    m_payload += static_cast<char>(value ? 1 : 0);
}

void RecordWriter::addValue(const RecordValue& value)
{
    std::visit(
        [this](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>)
                addNull();
            else if constexpr (std::is_same_v<Held, std::int64_t>)
                addInteger(held);
            else if constexpr (std::is_same_v<Held, double>)
                addReal(held);
            else if constexpr (std::is_same_v<Held, std::string>)
                addText(held);
            else
                addBoolean(held);
        },
        value);
}

// The declared length covers the record count too, hence the 4 added to the payload. One record
// with one integer has 4 + 1 + 8 = 13 bytes of records, so the header says 17 and the file is 16 +
// 17 + 4 = 37 bytes.
std::string RecordWriter::finish()
{
    std::string file;
    file.reserve(kHeaderSize + 4 + m_payload.size() + kChecksumSize);
    file += m_magic;
    putNumber(file, m_version);
    putNumber(file, static_cast<std::uint64_t>(4 + m_payload.size()));
    putNumber(file, m_recordCount);
    file += m_payload;
    m_payload.clear();
    // Must come last: the checksum covers all that has been put into the file so far, header
    // included.
    putNumber(file, crc32(file));
    return file;
}

namespace {

// The payload length the header declares, after checking its magic and version.
std::uint64_t payloadLength(std::string_view bytes, std::string_view magic, std::uint32_t version)
{
    // The reads must follow the file's order, as each one moves the reader on. Magic and version
    // are settled before the length, which means nothing in a file of another kind.
    PayloadReader header(bytes.substr(0, kHeaderSize));
    if (header.text(kMagicSize) != magic.substr(0, kMagicSize))
        fail("Not a record file of this kind");
    const auto fileVersion = header.number<std::uint32_t>();
    if (fileVersion != version)
        fail("Record file of version " + std::to_string(fileVersion) + ", expected " +
             std::to_string(version));
    return header.number<std::uint64_t>();
}

} // namespace

std::uint64_t recordFileSize(std::string_view header, std::string_view magic,
                             std::uint32_t version)
{
    if (header.size() < kHeaderSize)
        fail("Record file cut short");
    const std::uint64_t length = payloadLength(header, magic, version);
    // Keeps the sum below from wrapping: a length near the 64-bit maximum would otherwise come out
    // as a tiny file size that a caller could take for real.
    if (length > UINT64_MAX - kHeaderSize - kChecksumSize)
        fail("Record file longer than any file can be");
    return kHeaderSize + length + kChecksumSize;
}

std::vector<Record> readRecordFile(std::string_view bytes, std::string_view magic,
                                   std::uint32_t version)
{
    if (bytes.size() < kHeaderSize + kChecksumSize)
        fail("Record file cut short");
    const std::uint64_t length = payloadLength(bytes, magic, version);
    // The size check above keeps this from going below zero. For a file of 37 bytes it gives 17,
    // which the declared length must match exactly.
    const std::size_t available = bytes.size() - kHeaderSize - kChecksumSize;
    if (length > available)
        fail("Record file cut short");
    if (length < available)
        fail("Record file longer than its header says");
    const std::string_view checked = bytes.substr(0, kHeaderSize + available);
    PayloadReader trailer(bytes.substr(kHeaderSize + available));
    // Checked before decoding, so damage is reported as such and not as some odd value. The checks
    // further down still matter, since a badly built payload can carry a matching checksum.
    if (trailer.number<std::uint32_t>() != crc32(checked))
        fail("Record file checksum does not match");

    PayloadReader reader(bytes.substr(kHeaderSize, available));
    const auto recordCount = reader.number<std::uint32_t>();
    std::vector<Record> records;
    // No room is reserved from recordCount, which nothing has bounded yet. A count that is too
    // high ends in number(), which throws once the payload runs out.
    for (std::uint32_t r = 0; r < recordCount; ++r) {
        const auto valueCount = reader.number<std::uint32_t>();
        // Each value takes at least its tag byte: a count beyond what is left is a lie.
        if (valueCount > reader.left())
            fail("Record file cut short");
        Record record;
        record.reserve(valueCount);
        for (std::uint32_t v = 0; v < valueCount; ++v)
            record.push_back(readValue(reader));
        records.push_back(std::move(record));
    }
    if (reader.left() != 0)
        fail("Record file holds bytes after its last record");
    return records;
}

} // namespace vek
