/*
 * Keeps a list of lines and reports changes through onChange. Every method that alters the lines
 * ends in changed(), directly or through assign, which either calls the handler or, inside an
 * update bracket, only notes the change for endUpdate to report.
 */
#include "platform/core/text/TStringList.h"

namespace vek {

TStringList& TStringList::operator=(const TStringList& other)
{
    // Going through assign tells this list's own handler, which stays in place.
    if (this != &other)
        assign(other.m_lines);
    return *this;
}

void TStringList::add(std::string line)
{
    m_lines.push_back(std::move(line));
    changed();
}

void TStringList::insert(std::size_t index, std::string line)
{
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    changed();
}

void TStringList::setLine(std::size_t index, std::string line)
{
    m_lines[index] = std::move(line);
    changed();
}

void TStringList::remove(std::size_t index)
{
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    changed();
}

void TStringList::clear()
{
    m_lines.clear();
    changed();
}

void TStringList::assign(std::vector<std::string> lines)
{
    m_lines = std::move(lines);
    changed();
}

std::string TStringList::text() const
{
    std::size_t size = 0;
    // The 2 is the line break added to each line below.
    for (const std::string& line : m_lines)
        size += line.size() + 2;
    std::string result;
    result.reserve(size);
    for (const std::string& line : m_lines) {
        result += line;
        result += "\r\n";
    }
    return result;
}

void TStringList::setText(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.emplace_back(text.substr(start, end - start));
        // CR LF has to be taken as one break, or it would add an empty line; a CR LF CR LF b gives
        // a, an empty line and b.
        if (end < text.size() && text[end] == '\r') {
            ++end;
            if (end < text.size() && text[end] == '\n')
                ++end;
        } else if (end < text.size()) {
            ++end;
        }
        start = end;
    }
    assign(std::move(lines));
}

void TStringList::endUpdate()
{
    // Brackets nest, and only the outermost end reports. A call without a matching beginUpdate
    // does nothing. The flag is cleared before the handler runs, so changes made there are tracked
    // afresh.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_changedInUpdate) {
        m_changedInUpdate = false;
        if (onChange)
            onChange();
    }
}

void TStringList::changed()
{
    if (m_updateCount > 0) {
        m_changedInUpdate = true;
        return;
    }
    if (onChange)
        onChange();
}

} // namespace vek
