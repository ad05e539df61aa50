#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vek {

/// One value of a record file: null, a whole number, a floating-point number, text (bytes, kept
/// as they are) or a truth value.
using RecordValue = std::variant<std::monostate, std::int64_t, double, std::string, bool>;
using Record = std::vector<RecordValue>;

/// The bytes of a small checked data file: a 4-byte magic, a format version, the length of the
/// payload, the payload and a CRC-32 of everything before it, numbers little-endian. The payload
/// is a record count and the records, each a value count and tagged values. A reader can tell a
/// whole file from one cut short, altered or of another version, and never has to trust a
/// length it has not checked.
class RecordWriter
{
public:
    /// magic is 4 bytes.
    RecordWriter(std::string_view magic, std::uint32_t version);

    /// Makes room for about payloadBytes of records at once.
    void reserve(std::size_t payloadBytes);
    /// Starts the next record, of valueCount values; the add functions fill it.
    void beginRecord(std::uint32_t valueCount);
    void addNull();
    void addInteger(std::int64_t value);
    void addReal(double value);
    void addText(std::string_view value);
    void addBoolean(bool value);
    void addValue(const RecordValue& value);

    /// The whole file. The writer is spent afterwards.
    std::string finish();

private:
    std::string m_magic;
    std::uint32_t m_version;
    std::uint32_t m_recordCount = 0;
    std::string m_payload;
};

/// The records of a file made by RecordWriter with this magic and version. Throws EReadError
/// when the bytes are anything else: too short, another magic or version, a length that
/// disagrees with the size, a checksum that does not match, a value cut short or of an unknown
/// kind, bytes left over. Never returns part of a file.
std::vector<Record> readRecordFile(std::string_view bytes, std::string_view magic,
                                   std::uint32_t version);

/// The bytes at the start of a record file that say its kind, version and length.
inline constexpr std::size_t kRecordFileHeaderSize = 16;

/// The whole length of a record file of this magic and version, as the header (its first
/// kRecordFileHeaderSize bytes) declares it, so that a reader can compare it with the file's
/// length before reading more. Throws EReadError for a header that is short or of another kind or
/// version.
std::uint64_t recordFileSize(std::string_view header, std::string_view magic,
                             std::uint32_t version);

/// The CRC-32 of bytes (the polynomial of zlib and PNG), continuing from crc.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

} // namespace vek
