#include "platform/qt/text/PairwiseLayout.h"

#include <QByteArray>
#include <QRawFont>

#include <cstdint>
#include <optional>

namespace vek::qt {
namespace {

constexpr int kPairAdjustment = 2;

/// Big-endian 16-bit reads that fail past the end of the table.
class TableReader
{
public:
    explicit TableReader(const QByteArray& table) : m_table(table) {}

    std::optional<std::uint16_t> u16(qsizetype offset) const
    {
        if (offset < 0 || offset + 2 > m_table.size())
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_table.constData());
        return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
    }

private:
    const QByteArray& m_table;
};

/// The number of features of a GSUB table, or nothing when it is unreadable.
std::optional<int> featureCount(const QByteArray& table)
{
    const TableReader reader(table);
    const std::optional<std::uint16_t> featureList = reader.u16(6);
    if (!featureList)
        return std::nullopt;
    const std::optional<std::uint16_t> count = reader.u16(*featureList);
    if (!count)
        return std::nullopt;
    return *count;
}

/// Every lookup of a GPOS table adjusts pairs, with no lookup flag (so it skips no glyph), and
/// each of its subtables changes the first glyph of the pair only (so the next pair is looked
/// at from the second glyph on).
bool positionsByPairsOnly(const QByteArray& table)
{
    const TableReader reader(table);
    const std::optional<std::uint16_t> lookupList = reader.u16(8);
    if (!lookupList)
        return false;
    const std::optional<std::uint16_t> lookupCount = reader.u16(*lookupList);
    if (!lookupCount)
        return false;
    for (int lookup = 0; lookup < *lookupCount; ++lookup) {
        const std::optional<std::uint16_t> offset = reader.u16(*lookupList + 2 + 2 * lookup);
        if (!offset)
            return false;
        const qsizetype start = qsizetype(*lookupList) + *offset;
        const std::optional<std::uint16_t> type = reader.u16(start);
        const std::optional<std::uint16_t> flags = reader.u16(start + 2);
        const std::optional<std::uint16_t> subtableCount = reader.u16(start + 4);
        if (!type || !flags || !subtableCount || *type != kPairAdjustment || *flags != 0)
            return false;
        for (int subtable = 0; subtable < *subtableCount; ++subtable) {
            const std::optional<std::uint16_t> subtableOffset =
                reader.u16(start + 6 + 2 * subtable);
            if (!subtableOffset)
                return false;
            const std::optional<std::uint16_t> secondValueFormat =
                reader.u16(start + *subtableOffset + 6);
            if (!secondValueFormat || *secondValueFormat != 0)
                return false;
        }
    }
    return true;
}

} // namespace

bool hasPairwiseLayout(const QByteArray& gsub, const QByteArray& gpos, bool hasKern,
                       bool hasAppleLayout)
{
    if (hasAppleLayout)
        return false;
    if (!gsub.isEmpty()) {
        const std::optional<int> features = featureCount(gsub);
        if (!features || *features != 0)
            return false;
    }
    if (gpos.isEmpty())
        return !hasKern; // without GPOS the old kerning table is used, which is not read here
    return positionsByPairsOnly(gpos);
}

bool hasPairwiseLayout(const QRawFont& font)
{
    if (!font.isValid())
        return false;
    bool apple = false;
    for (const char* tag : {"morx", "mort", "kerx", "trak"})
        apple = apple || !font.fontTable(tag).isEmpty();
    return hasPairwiseLayout(font.fontTable("GSUB"), font.fontTable("GPOS"),
                             !font.fontTable("kern").isEmpty(), apple);
}

} // namespace vek::qt
