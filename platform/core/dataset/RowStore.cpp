/*
 * Keeps the rows of a data set in one flat cell array, row after row, with text bytes in a
 * separate buffer that cells address by offset and length. Values enter as FieldValue through
 * cellOf and leave as copies through value. Each change of the row count also resizes m_cells, so
 * the array holds m_rowCount times m_fieldCount cells. Row and field indexes are not checked;
 * callers must pass valid ones.
 */
#include "platform/core/dataset/RowStore.h"

#include "platform/core/base/Exception.h"

#include <limits>

namespace vek::detail {

void RowStore::reset(std::size_t fieldCount)
{
    m_fieldCount = fieldCount;
    m_rowCount = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<Cell>().swap(m_cells);
    m_text.reset();
    m_textSize = 0;
    m_textCapacity = 0;
}

void RowStore::reserve(std::size_t rows)
{
    m_cells.reserve(rows * m_fieldCount);
}

FieldValue RowStore::value(std::size_t row, std::size_t field) const
{
    const Cell& cell = at(row, field);
    switch (cell.kind) {
    case Whole:
        return cell.whole;
    case Real:
        return cell.real;
    case Text:
        return std::string(m_text.get() + cell.offset, cell.length);
    case Truth:
        return cell.whole != 0;
    default:
        return std::monostate{};
    }
}

void RowStore::readRow(std::size_t row, std::vector<FieldValue>& out) const
{
    out.resize(m_fieldCount);
    for (std::size_t f = 0; f < m_fieldCount; ++f)
        out[f] = value(row, f);
}

std::size_t RowStore::textLength(std::size_t row, std::size_t field) const
{
    const Cell& cell = at(row, field);
    return cell.kind == Text ? cell.length : 0;
}

RowStore::Cell RowStore::cellOf(const FieldValue& value)
{
    // A new cell is Null, so a FieldValue holding std::monostate passes through every branch
    // unchanged.
    Cell cell;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        cell.kind = Whole;
        cell.whole = *whole;
    } else if (const auto* real = std::get_if<double>(&value)) {
        cell.kind = Real;
        cell.real = *real;
    } else if (const auto* truth = std::get_if<bool>(&value)) {
        cell.kind = Truth;
        cell.whole = *truth ? 1 : 0;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        setText(cell, *text);
    }
    return cell;
}

void RowStore::insertRow(std::size_t row, const std::vector<FieldValue>& values)
{
    // The cells are built before m_cells is touched, so a text that is too long throws with the
    // rows still as they were. Fields beyond the end of values become NULL, and a row equal to
    // m_rowCount appends.
    std::vector<Cell> cells;
    cells.reserve(m_fieldCount);
    for (std::size_t f = 0; f < m_fieldCount; ++f)
        cells.push_back(f < values.size() ? cellOf(values[f]) : Cell{});
    m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(row * m_fieldCount), cells.begin(),
                   cells.end());
    ++m_rowCount;
}

void RowStore::assignRow(std::size_t row, const std::vector<FieldValue>& values)
{
    for (std::size_t f = 0; f < m_fieldCount; ++f)
        at(row, f) = f < values.size() ? cellOf(values[f]) : Cell{};
}

void RowStore::eraseRow(std::size_t row)
{
    const auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(row * m_fieldCount);
    m_cells.erase(first, first + static_cast<std::ptrdiff_t>(m_fieldCount));
    --m_rowCount;
}

void RowStore::clearRows()
{
    reset(m_fieldCount);
}

void RowStore::reserveText(std::size_t bytes)
{
    // m_textSize never exceeds m_textCapacity, so the subtraction cannot wrap.
    if (bytes > m_textCapacity - m_textSize)
        growText(bytes);
}

void RowStore::tooLongText()
{
    throw EDatabaseError("A text of more than 4 GB cannot be stored");
}

void RowStore::growText(std::size_t more)
{
    // Doubling keeps repeated appends cheap, and the second term covers one large text. With 30 of
    // 30 bytes used and 10 more wanted, the choice is max(60, 40, 30) = 60.
    const std::size_t capacity = std::max({m_textCapacity * 2, m_textSize + more, std::size_t{30}});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_textSize > 0)
        std::memcpy(grown.get(), m_text.get(), m_textSize);
    m_text = std::move(grown);
    m_textCapacity = capacity;
}

void RowStore::copyValue(std::size_t from, std::size_t to, std::size_t field)
{
    // A copied text shares its bytes with the source cell. This works because an edit appends new
    // bytes and never overwrites old ones.
    at(to, field) = at(from, field);
}

void RowStore::keepRows(const std::vector<bool>& keep)
{
    // Compacts in place in one forward pass: kept never passes r, so no row is overwritten before
    // it is read. With keep {true, false, true}, row 2 moves to row 1 and two rows remain. Rows
    // beyond the end of keep are dropped.
    std::size_t kept = 0;
    for (std::size_t r = 0; r < m_rowCount; ++r) {
        if (r >= keep.size() || !keep[r])
            continue;
        if (kept != r)
            for (std::size_t f = 0; f < m_fieldCount; ++f)
                at(kept, f) = at(r, f);
        ++kept;
    }
    m_rowCount = kept;
    m_cells.resize(kept * m_fieldCount);
}

} // namespace vek::detail
