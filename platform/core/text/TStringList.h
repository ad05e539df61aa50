#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

/// A list of text lines (Windows-1252) that tells its owner of every change. Changes made
/// between beginUpdate and the matching endUpdate are told once, at the end, when anything
/// changed.
class TStringList
{
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : m_lines(lines) {}
    explicit TStringList(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    /// Copies the lines only; the change handler stays with the original.
    TStringList(const TStringList& other) : m_lines(other.m_lines) {}
    TStringList& operator=(const TStringList& other);

    std::size_t count() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    /// The line at index (from 0); the index must be below count().
    const std::string& operator[](std::size_t index) const { return m_lines[index]; }
    const std::vector<std::string>& lines() const { return m_lines; }

    void add(std::string line);
    void insert(std::size_t index, std::string line);
    /// Replaces the line at index (below count()).
    void setLine(std::size_t index, std::string line);
    void remove(std::size_t index);
    void clear();
    /// Takes over the given lines.
    void assign(std::vector<std::string> lines);

    /// The lines, each followed by a carriage return and a line feed (the last one too).
    std::string text() const;
    /// Splits text into lines at CR LF, LF or CR; a final line break makes no empty line.
    void setText(std::string_view text);

    void beginUpdate() { ++m_updateCount; }
    void endUpdate();

    /// Called after each change (or once after an update bracket in which something changed).
    std::function<void()> onChange;

private:
    void changed();

    std::vector<std::string> m_lines;
    int m_updateCount = 0;
    bool m_changedInUpdate = false;
};

} // namespace vek
