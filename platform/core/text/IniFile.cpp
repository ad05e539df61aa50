#include "platform/core/text/IniFile.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/WholeFile.h"

#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/NumberConversions.h"

#include <cstdlib>
#include <optional>
#include <limits>

namespace vek {
namespace {

// Returns a view into the caller's text. Carriage returns count as blank, so lines ending in CR LF
// need no extra handling.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Orders both sections and keys, so names differing in ASCII case are the same map entry.
bool IniFile::NoCase::operator()(const std::string& left, const std::string& right) const
{
    return lessNoCase(left, right);
}

IniFile::IniFile(std::string path) : m_path(std::move(path))
{
    // A named pipe, a folder or a huge file there reads as no profile: never blocking, never
    // read whole before its size is known.
    std::optional<std::string> content;
    try {
        // Failure arrives in two ways, an exception or an empty optional, and both leave the
        // profile empty.
        content = readWholeFile(m_path, kMaxFileBytes);
    } catch (const EInOutError&) {
        return;
    }
    if (!content)
        return;
    // Points to the section being filled, or is null when key lines are to be ignored, as before
    // the first header. Map entries do not move on insertion, so the pointer stays valid.
    Section* current = nullptr;
    std::string_view rest = *content;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // The last line may lack a newline; the rest is then used up whole.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::string_view text = trimmed(line);
        if (text.empty() || text.front() == ';' || text.front() == '#')
            continue;
        if (text.front() == '[') {
            // Without a closing bracket the name runs to the end of the line. Text behind the
            // bracket is ignored.
            const std::size_t close = text.find(']');
            const std::string name(trimmed(text.substr(1, close == std::string_view::npos
                                                               ? std::string_view::npos
                                                               : close - 1)));
            // A repeated section adds nothing: lookups see the first one only.
            const auto [where, inserted] = m_sections.try_emplace(name);
            // Under a repeated header the pointer is null, so its keys are dropped, even those the
            // first section lacks.
            current = inserted ? &where->second : nullptr;
            continue;
        }
        // The first equals sign splits the line: "a=b=c" is key "a" with value "b=c".
        const std::size_t equals = text.find('=');
        if (!current || equals == std::string_view::npos)
            continue;
        const std::string key(trimmed(text.substr(0, equals)));
        std::string_view value = trimmed(text.substr(equals + 1));
        // The length test keeps a single quote character from serving as both ends. Blanks inside
        // the quotes survive, since trimming came before.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
            && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // An existing key keeps its first value.
        if (!key.empty())
            current->try_emplace(key, value);
    }
}

// The pointer leads into the maps, which do not change after construction, so it is valid as long
// as this object.
const std::string* IniFile::find(std::string_view section, std::string_view key) const
{
    const auto where = m_sections.find(std::string(section));
    if (where == m_sections.end())
        return nullptr;
    const auto entry = where->second.find(std::string(key));
    return entry == where->second.end() ? nullptr : &entry->second;
}

bool IniFile::sectionExists(std::string_view section) const
{
    return m_sections.find(std::string(section)) != m_sections.end();
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const
{
    return find(section, key) != nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const
{
    const std::string* value = find(section, key);
    const std::string& text = value ? *value : defaultValue;
    // The cut applies to the default text as well.
    return text.substr(0, kMaxValueLength);
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const
{
    const std::string* value = find(section, key);
    if (!value)
        return defaultValue;
    // An overlong value is judged by its first kMaxValueLength characters.
    return toInteger(std::string_view(*value).substr(0, kMaxValueLength), defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Text that is no number yields the substituted 1 or 0, and so the default again.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::int32_t IniFile::toInteger(std::string_view text, std::int32_t defaultValue)
{
    std::int64_t value = 0;
    // The limits passed here make the later narrowing to 32 bits lossless.
    if (!tryParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), IntegerDigits::DecimalOrHex, value))
        return defaultValue;
    return static_cast<std::int32_t>(value);
}

std::string IniFile::settingsPath()
{
    if (const char* named = std::getenv("VEK_INI"); named && *named)
        return named;
#ifdef _WIN32
    return "C:\\VEK\\Bin\\VEK.ini";
#else
    return "/etc/vek/VEK.ini";
#endif
}

} // namespace vek
