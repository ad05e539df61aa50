#include "platform/core/dataset/packet/PacketReader.h"

#include "platform/core/dataset/packet/Packet_p.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"

#include <algorithm>

namespace vek {

FieldValue PacketValue::toFieldValue() const
{
    switch (kind) {
    case Kind::Whole:
        return whole;
    case Kind::Real:
        return real;
    case Kind::Text:
        return std::string(text);
    case Kind::Truth:
        return truth;
    default:
        return std::monostate{};
    }
}

PacketSink::~PacketSink() = default;

void PacketSink::lcid(int) {}

void PacketSink::reserveRows(std::size_t) {}

void PacketSink::reserveText(std::size_t) {}

void PacketSink::holding(std::size_t) {}

void PacketSink::rowValues(const PacketValue* values, std::size_t count)
{
    row();
    for (std::size_t f = 0; f < count; ++f)
        if (values[f].kind != PacketValue::Kind::Null)
            value(f, values[f]);
}

namespace {

// What a block of the heap costs besides its bytes, and the node of a hash set or map.
constexpr std::size_t kBlockOverhead = 16;
constexpr std::size_t kHashNodeBytes = 48;

} // namespace

DataPacketSink::DataPacketSink(std::size_t limit, std::size_t held)
    : m_limit(limit), m_room(limit > held ? limit - held : 0)
{
    if (m_limit > 0 && held > m_limit)
        tooLarge();
}

void DataPacketSink::tooLarge() const
{
    throw EAnswerTooLarge(m_limit);
}

void DataPacketSink::spend(std::size_t bytes)
{
    if (bytes > m_room)
        tooLarge();
    m_room -= bytes;
}

void DataPacketSink::holding(std::size_t bytes)
{
    if (m_limit > 0)
        spend(bytes);
}

void DataPacketSink::lcid(int lcid)
{
    m_packet.lcid = lcid;
}

void DataPacketSink::fields(const std::vector<PacketField>& fields)
{
    m_packet.fields = fields;
    // A row: its place in the list, and its values in a block of their own.
    m_rowBytes = sizeof(PacketRow) + fields.size() * sizeof(FieldValue) + kBlockOverhead;
}

void DataPacketSink::reserveRows(std::size_t rows)
{
    // A hint never reserves past the limit: rows of nothing but NULLs cost their values.
    if (m_limit > 0 && m_rowBytes > 0)
        rows = std::min(rows, m_room / m_rowBytes + 1);
    m_packet.rows.reserve(rows);
}

void DataPacketSink::row()
{
    if (m_limit > 0)
        spend(m_rowBytes);
    m_packet.rows.emplace_back(m_packet.fields.size());
}

void DataPacketSink::value(std::size_t field, const PacketValue& value)
{
    // Text longer than a string holds in itself takes a block of the heap.
    if (m_limit > 0 && value.kind == PacketValue::Kind::Text &&
        value.text.size() >= sizeof(std::string))
        spend(value.text.size() + 1 + kBlockOverhead);
    m_packet.rows.back()[field] = value.toFieldValue();
}

void DataPacketSink::copyValue(std::size_t from, std::size_t to, std::size_t field)
{
    m_packet.rows[to][field] = m_packet.rows[from][field];
}

void DataPacketSink::keepRows(const std::vector<bool>& keep)
{
    std::size_t kept = 0;
    for (std::size_t r = 0; r < m_packet.rows.size(); ++r) {
        if (r >= keep.size() || !keep[r])
            continue;
        // Rows kept before the first dropped one stay where they are: a move onto itself
        // would empty them.
        if (kept != r)
            m_packet.rows[kept] = std::move(m_packet.rows[r]);
        ++kept;
    }
    m_packet.rows.resize(kept);
}

namespace detail {

void ChangeLog::firstStatus(std::uint8_t status)
{
    m_sink.holding(m_rows + 1);
    m_statuses.assign(m_rows, 0);
    m_statuses.push_back(status);
    m_anyStatus = true;
}

void ChangeLog::notChanged(std::size_t row, std::size_t field)
{
    m_sink.holding(kHashNodeBytes);
    m_notChanged.insert(key(row, field));
}

void ChangeLog::original(std::uint64_t row, std::uint64_t original)
{
    m_hasChangeLog = true;
    m_sink.holding(kHashNodeBytes);
    if (row > 0 && original > 0 && row <= 0xFFFFFFFFu && original <= 0xFFFFFFFFu)
        m_originals[static_cast<std::uint32_t>(row - 1)] = static_cast<std::uint32_t>(original - 1);
}

void ChangeLog::resolve(PacketSink& sink) const
{
    if (!m_anyStatus && !m_hasChangeLog && m_notChanged.empty())
        return;
    const std::size_t rows = m_rows;
    // A "not changed" value is the original row's, following the chain of originals; with no
    // original it stays NULL.
    for (const std::uint64_t cell : m_notChanged) {
        const auto row = static_cast<std::uint32_t>(cell >> 16);
        const auto field = static_cast<std::size_t>(cell & 0xFFFF);
        std::uint32_t current = row;
        for (std::size_t steps = 0; steps < rows; ++steps) {
            const auto found = m_originals.find(current);
            if (found == m_originals.end() || found->second >= rows)
                break;
            current = found->second;
            if (!m_notChanged.count(key(current, field))) {
                sink.copyValue(current, row, field);
                break;
            }
        }
    }
    // Shown are the rows that are neither the original of a changed row, nor deleted, nor holes.
    std::vector<bool> keep(rows);
    for (std::size_t r = 0; r < rows; ++r)
        keep[r] = !m_anyStatus || (m_statuses[r] & (0x01 | 0x02 | 0x20)) == 0;
    sink.keepRows(keep);
}

} // namespace detail

DataPacket readBinaryPacket(std::string_view bytes)
{
    DataPacketSink sink;
    readBinaryPacket(bytes, sink);
    return sink.take();
}

DataPacket readXmlPacket(std::string_view bytes)
{
    DataPacketSink sink;
    readXmlPacket(bytes, sink);
    return sink.take();
}

DataPacket readPacket(std::string_view bytes)
{
    DataPacketSink sink;
    readPacket(bytes, sink);
    return sink.take();
}

DataPacket readPacket(std::string_view bytes, std::size_t memoryLimit)
{
    DataPacketSink sink(memoryLimit, bytes.size());
    readPacket(bytes, sink);
    return sink.take();
}

void readPacket(std::string_view bytes, PacketSink& sink)
{
    if (detectPacketEncoding(bytes) == PacketEncoding::Binary)
        readBinaryPacket(bytes, sink);
    else
        readXmlPacket(bytes, sink);
}

} // namespace vek
