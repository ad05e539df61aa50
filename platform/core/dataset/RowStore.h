#pragma once

#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/packet/PacketReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vek::detail {

/// The records of a client data set, packed: one cell of 16 bytes per value and the bytes of
/// every text in one buffer, so that taking a packet allocates nearly nothing per row. A text
/// replaced by an edit leaves its old bytes unused in the buffer until the records are cleared.
class RowStore
{
public:
    /// Empties the store for rows of fieldCount values.
    void reset(std::size_t fieldCount);
    std::size_t fieldCount() const { return m_fieldCount; }
    std::size_t rowCount() const { return m_rowCount; }
    /// What the rows hold: their cells and text bytes (room reserved but unused not counted).
    std::size_t bytesUsed() const { return m_cells.size() * sizeof(Cell) + m_textSize; }
    /// What one row's cells take.
    std::size_t bytesPerRow() const { return m_fieldCount * sizeof(Cell); }
    void reserve(std::size_t rows);
    /// Room for this many further bytes of text without growing.
    void reserveText(std::size_t bytes);

    /// One value, and a whole row into out (sized to the field count).
    FieldValue value(std::size_t row, std::size_t field) const;
    void readRow(std::size_t row, std::vector<FieldValue>& out) const;
    /// Bytes of a text value; 0 for any other.
    std::size_t textLength(std::size_t row, std::size_t field) const;

    void insertRow(std::size_t at, const std::vector<FieldValue>& values);
    void assignRow(std::size_t row, const std::vector<FieldValue>& values);
    void eraseRow(std::size_t row);
    /// Removes every row.
    void clearRows();

    /// Room for one more row, growing as appending would but never to more than about
    /// maxBytes of cells: a load within a limit keeps its memory near the limit.
    void reserveRowWithin(std::size_t maxBytes)
    {
        if (m_cells.capacity() - m_cells.size() >= m_fieldCount)
            return;
        const std::size_t most = maxBytes / sizeof(Cell) + m_fieldCount;
        m_cells.reserve(std::max(std::min(m_cells.size() * 2, most), m_cells.size() + m_fieldCount));
    }
    /// A new last row, every value NULL.
    void appendNullRow()
    {
        m_cells.resize(m_cells.size() + m_fieldCount);
        ++m_rowCount;
    }
    /// A new last row of fieldCount() values (a Null one stays NULL).
    void appendRow(const PacketValue* values)
    {
        if (m_cells.capacity() - m_cells.size() < m_fieldCount)
            m_cells.reserve(std::max(m_cells.size() * 2, m_cells.size() + m_fieldCount));
        for (std::size_t f = 0; f < m_fieldCount; ++f) {
            Cell& cell = m_cells.emplace_back();
            if (values[f].kind != PacketValue::Kind::Null)
                setCell(cell, values[f]);
        }
        ++m_rowCount;
    }
    void set(std::size_t row, std::size_t field, const PacketValue& value)
    {
        setCell(at(row, field), value);
    }
    /// Sets a value of the last row (inline: a packet's load sets every value through here).
    void setInLastRow(std::size_t field, const PacketValue& value)
    {
        setCell(m_cells[m_cells.size() - m_fieldCount + field], value);
    }

    void copyValue(std::size_t from, std::size_t to, std::size_t field);
    void keepRows(const std::vector<bool>& keep);

private:
    enum Kind : std::uint8_t { Null, Whole, Real, Text, Truth };
    struct Cell
    {
        Kind kind = Null;
        std::uint32_t length = 0; ///< bytes of a text
        union {
            std::int64_t whole = 0;
            double real;
            std::uint64_t offset; ///< where a text's bytes start in m_text
        };
    };

    Cell cellOf(const FieldValue& value);
    void setText(Cell& cell, std::string_view text)
    {
        if (text.size() > std::numeric_limits<std::uint32_t>::max())
            tooLongText();
        if (text.size() > m_textCapacity - m_textSize)
            growText(text.size());
        cell.kind = Text;
        cell.length = static_cast<std::uint32_t>(text.size());
        cell.offset = m_textSize;
        if (!text.empty())
            std::memcpy(m_text.get() + m_textSize, text.data(), text.size());
        m_textSize += text.size();
    }
    [[noreturn]] static void tooLongText();
    /// Room for at least more further bytes of text.
    void growText(std::size_t more);
    void setCell(Cell& cell, const PacketValue& value)
    {
        switch (value.kind) {
        case PacketValue::Kind::Whole:
            cell.kind = Whole;
            cell.whole = value.whole;
            break;
        case PacketValue::Kind::Real:
            cell.kind = Real;
            cell.real = value.real;
            break;
        case PacketValue::Kind::Truth:
            cell.kind = Truth;
            cell.whole = value.truth ? 1 : 0;
            break;
        case PacketValue::Kind::Text:
            setText(cell, value.text);
            break;
        default:
            cell = Cell{};
            break;
        }
    }
    Cell& at(std::size_t row, std::size_t field) { return m_cells[row * m_fieldCount + field]; }
    const Cell& at(std::size_t row, std::size_t field) const
    {
        return m_cells[row * m_fieldCount + field];
    }

    std::size_t m_fieldCount = 0;
    std::size_t m_rowCount = 0;
    std::vector<Cell> m_cells;
    // The bytes of every text, one after the other, m_textSize of m_textCapacity used.
    std::unique_ptr<char[]> m_text;
    std::size_t m_textSize = 0;
    std::size_t m_textCapacity = 0;
};

} // namespace vek::detail
