#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vek {

/// A value as a reader hands it over, held as the packet's model holds it (DataPacket.h); text
/// and bytes are valid only during the call that hands them over.
struct PacketValue
{
    enum class Kind { Null, Whole, Real, Text, Truth };
    Kind kind = Kind::Null;
    std::int64_t whole = 0;
    double real = 0;
    std::string_view text;
    bool truth = false;

    static PacketValue ofWhole(std::int64_t value) { return {Kind::Whole, value, 0, {}, false}; }
    static PacketValue ofReal(double value) { return {Kind::Real, 0, value, {}, false}; }
    static PacketValue ofText(std::string_view value) { return {Kind::Text, 0, 0, value, false}; }
    static PacketValue ofTruth(bool value) { return {Kind::Truth, 0, 0, {}, value}; }
    /// The value as the model holds it.
    FieldValue toFieldValue() const;
};

/// What a reader hands a packet to, piece by piece, so that the rows go where they are kept
/// without a copy in between. The calls come in this order: lcid and fields once; then per row
/// row() and value() for each field that is not NULL; then, for a packet with a change log,
/// copyValue and keepRows.
class PacketSink
{
public:
    virtual ~PacketSink();
    /// The writer's locale, when the packet names one.
    virtual void lcid(int lcid);
    /// The fields, before any row.
    virtual void fields(const std::vector<PacketField>& fields) = 0;
    /// A hint: about this many rows follow (never more than the bytes can hold).
    virtual void reserveRows(std::size_t rows);
    /// A hint: the text and bytes values that follow hold at most this many bytes together
    /// (never more than the packet's bytes).
    virtual void reserveText(std::size_t bytes);
    /// A new row, every value NULL.
    virtual void row() = 0;
    /// A value of the last row begun (field from 0).
    virtual void value(std::size_t field, const PacketValue& value) = 0;
    /// A new row with its values at once, one per field (count of them; a Null one stays NULL):
    /// the same as row() and value() for each value that is not NULL, which it does unless a
    /// sink takes a whole row faster.
    virtual void rowValues(const PacketValue* values, std::size_t count);
    /// The value of field in row from, copied to row to (rows counted from 0 as handed over).
    virtual void copyValue(std::size_t from, std::size_t to, std::size_t field) = 0;
    /// Keeps the rows whose flag is set, in their order, and drops the others.
    virtual void keepRows(const std::vector<bool>& keep) = 0;
    /// The reader holds this many further bytes of its own until the packet ends (a change
    /// log's row states and "not changed" values), for a sink that limits what a load costs;
    /// it may throw to stop the load.
    virtual void holding(std::size_t bytes);
};

/// A sink that builds the packet's model: what a reader hands it becomes one DataPacket, within
/// limit bytes of memory (0 for no limit) of which the packet's own bytes take held. Past the
/// limit it throws EAnswerTooLarge.
class DataPacketSink : public PacketSink
{
public:
    explicit DataPacketSink(std::size_t limit = 0, std::size_t held = 0);
    void lcid(int lcid) override;
    void fields(const std::vector<PacketField>& fields) override;
    void reserveRows(std::size_t rows) override;
    void row() override;
    void value(std::size_t field, const PacketValue& value) override;
    void copyValue(std::size_t from, std::size_t to, std::size_t field) override;
    void keepRows(const std::vector<bool>& keep) override;
    void holding(std::size_t bytes) override;
    DataPacket take() { return std::move(m_packet); }

private:
    void spend(std::size_t bytes);
    [[noreturn]] void tooLarge() const;

    DataPacket m_packet;
    std::size_t m_limit;
    std::size_t m_room; ///< what the rows may still take
    std::size_t m_rowBytes = 0;
};

/// The encoding that a packet's first bytes tell: binary when it holds at least 24 bytes and
/// starts with the binary magic number (96 19 E0 BD), XML otherwise.
PacketEncoding detectPacketEncoding(std::string_view bytes);

/// Reads a data packet of either encoding (told by detectPacketEncoding). A packet that cannot
/// be read throws EDatabaseError with a message that says what is wrong and where: the byte
/// offset in a binary packet, the element and byte offset in an XML one. It never reads out of
/// bounds and takes time and memory in proportion to the bytes, whatever they are.
DataPacket readPacket(std::string_view bytes);

/// The same within memoryLimit bytes of memory (0 for no limit) for the packet's bytes and its
/// model together: the rows (each row's place, its values, the text that does not fit in a
/// value) and the reader's bookkeeping. Past it: EDatabaseError "The answer is larger than the
/// limit of N MB allows".
DataPacket readPacket(std::string_view bytes, std::size_t memoryLimit);

/// Reads the binary encoding only.
DataPacket readBinaryPacket(std::string_view bytes);

/// Reads the XML encoding only. The text is UTF-8 when it starts with a byte order mark, or when
/// its declaration says UTF-8 and the whole text is valid UTF-8; otherwise Windows-1252.
DataPacket readXmlPacket(std::string_view bytes);

/// The same readers, handing the packet to sink; they fail as the ones above, after which the
/// sink holds part of the packet.
void readPacket(std::string_view bytes, PacketSink& sink);
void readBinaryPacket(std::string_view bytes, PacketSink& sink);
void readXmlPacket(std::string_view bytes, PacketSink& sink);

} // namespace vek
