#include "data/VEKUtils.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/TParams.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/DateTimeConversions.h"
#include "platform/core/text/NumberConversions.h"
#include "platform/core/text/RegionalSettings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <istream>
#include <limits>
#include <sstream>
#include <vector>

namespace vek {
namespace {

// Finds the whole-word matches of word in text, left to right, and calls onMatch(start, end)
// (from 0, end exclusive) for each; stops after the first unless all is set. With ignoreCase
// word must already be lowered. After a match the search goes on right behind it and that
// position counts as a text start, as if the rest were searched as a text of its own.
// Each position is compared at most once against the word, so the cost is linear in the text.
template <class OnMatch>
void scanWholeWords(std::string_view text, std::string_view word, bool ignoreCase, bool all,
                    const CharSet& delimiters, OnMatch&& onMatch)
{
    const std::size_t length = word.size();
    if (length == 0 || length > text.size())
        return;
    const std::size_t lastStart = text.size() - length;
    const char first = word[0];
    const bool firstIsLetter = ignoreCase && first >= 'a' && first <= 'z';
    std::size_t restStart = 0;
    std::size_t from = 0;
    while (from <= lastStart) {
        std::size_t candidate = from;
        if (firstIsLetter) {
            while (candidate <= lastStart && asciiLower(text[candidate]) != first)
                ++candidate;
            if (candidate > lastStart)
                return;
        } else {
            const void* found = std::memchr(text.data() + from, first, lastStart - from + 1);
            if (found == nullptr)
                return;
            candidate = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        }
        bool equal = true;
        if (ignoreCase) {
            for (std::size_t i = 1; i < length && equal; ++i)
                equal = asciiLower(text[candidate + i]) == word[i];
        } else {
            equal = std::memcmp(text.data() + candidate + 1, word.data() + 1, length - 1) == 0;
        }
        const std::size_t end = candidate + length;
        if (equal && (candidate == restStart || delimiters.contains(text[candidate - 1])) &&
            (end == text.size() || delimiters.contains(text[end]))) {
            onMatch(candidate, end);
            if (!all)
                return;
            restStart = end;
            from = end;
        } else {
            from = candidate + 1;
        }
    }
}

std::string quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    for (const char c : text) {
        if (c == '\'')
            out.push_back('\'');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

bool isWholeNumber(std::string_view text)
{
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// InlineParams works on the text in which carriage returns and line feeds are blanks and a
// blank stands before every colon that follows "=" (the "=:" that became "= :"). That text is
// never built: positions are those of the SQL itself, the blank before such a colon is implied,
// and the result is written in one pass at the end. So the work needs one buffer of text size.
class NormalizedSql
{
public:
    explicit NormalizedSql(std::string_view sql) : m_sql(sql)
    {
        std::size_t from = 0;
        while (from < sql.size()) {
            const void* found = std::memchr(sql.data() + from, ':', sql.size() - from);
            if (found == nullptr)
                break;
            const auto colon =
                static_cast<std::size_t>(static_cast<const char*>(found) - sql.data());
            m_colons.push_back(colon);
            if (blankBefore(colon))
                m_blanks.push_back(colon);
            from = colon + 1;
        }
    }

    std::string_view sql() const { return m_sql; }
    /// Every colon, in text order: every placeholder begins at one.
    const std::vector<std::size_t>& colons() const { return m_colons; }
    /// The colons with an implied blank before them, in text order.
    const std::vector<std::size_t>& blanks() const { return m_blanks; }

    bool blankBefore(std::size_t at) const
    {
        return at > 0 && at < m_sql.size() && m_sql[at] == ':' && m_sql[at - 1] == '=';
    }
    /// The lowered character of the normalized text that stands for m_sql[at].
    char lowered(std::size_t at) const
    {
        const char c = m_sql[at];
        return (c == '\r' || c == '\n') ? ' ' : asciiLower(c);
    }

    /// Appends m_sql[from, to) as normalized text, without the implied blanks.
    void appendPlain(std::string& out, std::size_t from, std::size_t to) const
    {
        const std::size_t begin = out.size();
        out.append(m_sql, from, to - from);
        for (const char lineBreak : {'\r', '\n'}) {
            char* at = out.data() + begin;
            char* const end = out.data() + out.size();
            while ((at = static_cast<char*>(
                        std::memchr(at, lineBreak, static_cast<std::size_t>(end - at)))))
                *at++ = ' ';
        }
    }

private:
    std::string_view m_sql;
    std::vector<std::size_t> m_colons;
    std::vector<std::size_t> m_blanks;
};

// What became of a colon of the SQL text: still text, the start of a placeholder replaced by
// literal number value (found at sql[position, end); blankTaken: the implied blank before
// sql[end] was its last character), or inside such a placeholder.
struct Colon
{
    enum State : unsigned char { Text, Replaced, Covered };

    std::size_t position;
    std::size_t end = 0;
    std::size_t value = 0;
    State state = Text;
    bool blankTaken = false;
};

// Compares the lowered word with the normalized text from the colon at m_sql[colon] on, inside
// the stretch of SQL text that ends before m_sql[stretchEnd] (the blank implied there still
// belongs to the stretch). On success end and blankTaken tell where the match ends.
bool matchesAt(const NormalizedSql& text, std::size_t colon, std::size_t stretchEnd,
               std::string_view word, std::size_t& end, bool& blankTaken)
{
    std::size_t at = colon + 1;
    bool taken = false;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (!taken && text.blankBefore(at)) {
            if (word[i] != ' ')
                return false;
            taken = true;
            continue;
        }
        if (at >= stretchEnd || text.lowered(at) != word[i])
            return false;
        ++at;
        taken = false;
    }
    end = at;
    blankTaken = taken;
    return true;
}

} // namespace

bool findWholeWord(std::string_view text, std::string_view word, unsigned options,
                   const CharSet& delimiters, std::size_t& matchStart, std::size_t& matchEnd)
{
    const bool ignoreCase = (options & IgnoreCase) != 0;
    const std::string lowered = ignoreCase ? asciiLower(word) : std::string();
    bool found = false;
    scanWholeWords(text, ignoreCase ? std::string_view(lowered) : word, ignoreCase, false,
                   delimiters, [&](std::size_t start, std::size_t end) {
                       found = true;
                       matchStart = start + 1;
                       matchEnd = end;
                   });
    return found;
}

std::string replaceWholeWord(std::string_view text, std::string_view word,
                             std::string_view replacement, unsigned options,
                             const CharSet& delimiters)
{
    const bool ignoreCase = (options & IgnoreCase) != 0;
    const std::string lowered = ignoreCase ? asciiLower(word) : std::string();
    std::string out;
    std::size_t copied = 0;
    scanWholeWords(text, ignoreCase ? std::string_view(lowered) : word, ignoreCase,
                   (options & ReplaceAll) != 0, delimiters,
                   [&](std::size_t start, std::size_t end) {
                       out.append(text, copied, start - copied);
                       out.append(replacement);
                       copied = end;
                   });
    out.append(text, copied);
    return out;
}

std::string floatToSql(double value)
{
    // Written with a point whatever the user's settings: the literal is for the SQL parser.
    RegionalSettings point;
    point.decimalSeparator = '.';
    return formatFloat("0.0000", value, point);
}

namespace {

bool isWholeNumberType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftBytes:
    case ftVarBytes:
        return true;
    default:
        return false;
    }
}

// The text form of a whole-number type's value: it must be a whole number.
std::string wholeNumberText(const Variant& value, const RegionalSettings& settings)
{
    std::string text = value.toString(settings);
    if (!isWholeNumber(text))
        throw EConvertError(formatMessage("'%s' is not a valid integer value", {text}));
    return text;
}

} // namespace

std::string sqlLiteral(const TParam& param, const RegionalSettings& settings)
{
    const Variant& value = param.value();
    if (isWholeNumberType(param.dataType()))
        return wholeNumberText(value, settings);
    switch (param.dataType()) {
    case ftFloat:
    case ftCurrency:
        return floatToSql(value.toDouble(settings));
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        return quoted(formatDateTime("mm/dd/yyyy", value.toDateTime(settings), settings));
    case ftTime:
        return quoted(timeToStr(value.toDateTime(settings), settings));
    default:
        return quoted(value.toString(settings));
    }
}

Variant paramBindValue(const TParam& param, const RegionalSettings& settings)
{
    const Variant& value = param.value();
    if (isWholeNumberType(param.dataType())) {
        // Already whole: exact, without a round trip through text.
        if (value.kind() == VariantKind::Integer)
            return value;
        const std::string text = wholeNumberText(value, settings);
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size())
            return Variant(text);
        return Variant(number);
    }
    switch (param.dataType()) {
    case ftFloat:
        return Variant(value.toDouble(settings));
    case ftCurrency:
        if (value.kind() == VariantKind::Currency)
            return value;
        return Variant::currency(value.toDouble(settings));
    case ftBCD:
    case ftFMTBcd:
        // A number goes as it is, for the database to scale; anything else as its text form,
        // which the web path quotes.
        if (value.kind() == VariantKind::Integer || value.kind() == VariantKind::Float ||
            value.kind() == VariantKind::Currency)
            return value;
        return Variant(value.toString(settings));
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return Variant::dateTime(value.toDateTime(settings));
    default:
        return Variant(value.toString(settings));
    }
}

std::string inlineParams(std::string_view sql, const TParams& params,
                         const RegionalSettings& settings)
{
    const NormalizedSql text(sql);
    std::vector<Colon> colons;
    colons.reserve(text.colons().size());
    for (const std::size_t position : text.colons())
        colons.push_back({position});
    std::vector<std::string> literals;
    literals.reserve(params.count());

    for (const TParam& param : params) {
        literals.push_back(sqlLiteral(param, settings));
        const std::size_t value = literals.size() - 1;
        const std::string word = ":" + asciiLower(param.name());

        // The stretches of SQL text between the literals of earlier parameters are searched
        // as texts of their own: a placeholder must lie inside one, and the ends of a stretch
        // count as delimiters. Within a stretch the search goes on behind each match, as
        // replaceWholeWord does.
        std::size_t stretchStart = 0;
        std::size_t coveredUntil = 0;
        std::size_t next = 0; // the next colon replaced by an earlier parameter
        for (std::size_t i = 0; i < colons.size(); ++i) {
            Colon& colon = colons[i];
            if (colon.state == Colon::Replaced) {
                stretchStart = colon.end;
                continue;
            }
            if (colon.state == Colon::Covered)
                continue;
            if (colon.position < coveredUntil) {
                colon.state = Colon::Covered;
                continue;
            }
            if (next <= i) {
                next = i + 1;
                while (next < colons.size() && colons[next].state != Colon::Replaced)
                    ++next;
            }
            const std::size_t stretchEnd =
                next < colons.size() ? colons[next].position : sql.size();
            std::size_t end = 0;
            bool blankTaken = false;
            const bool found =
                matchesAt(text, colon.position, stretchEnd, word, end, blankTaken) &&
                (colon.position == stretchStart || text.blankBefore(colon.position) ||
                 kSqlWordDelimiters.contains(sql[colon.position - 1])) &&
                ((!blankTaken && text.blankBefore(end)) || end == stretchEnd ||
                 kSqlWordDelimiters.contains(sql[end]));
            if (found) {
                colon = {colon.position, end, value, Colon::Replaced, blankTaken};
                stretchStart = end;
                coveredUntil = end;
            }
        }
    }

    // The result: each stretch of SQL text with its implied blanks (the one before the colon
    // that ends a stretch included), then the literal that follows it.
    const std::vector<std::size_t>& blanks = text.blanks();
    std::size_t size = sql.size() + blanks.size();
    for (const Colon& colon : colons) {
        if (colon.state == Colon::Replaced)
            size += literals[colon.value].size();
    }
    std::string out;
    out.reserve(size);
    std::size_t from = 0;
    bool blankTaken = false;
    std::size_t blank = 0;
    const auto appendStretch = [&](std::size_t to) {
        while (blank < blanks.size() &&
               (blanks[blank] < from || (blanks[blank] == from && blankTaken)))
            ++blank;
        for (; blank < blanks.size() && blanks[blank] <= to; ++blank) {
            text.appendPlain(out, from, blanks[blank]);
            out.push_back(' ');
            from = blanks[blank];
        }
        text.appendPlain(out, from, to);
    };
    for (const Colon& colon : colons) {
        if (colon.state != Colon::Replaced)
            continue;
        appendStretch(colon.position);
        out.append(literals[colon.value]);
        from = colon.end;
        blankTaken = colon.blankTaken;
    }
    appendStretch(sql.size());
    return out;
}

void decompressStream(std::istream& source, std::iostream& target, std::size_t limit)
{
    std::string compressed;
    if (std::streambuf* buffer = source.rdbuf()) {
        const auto here = source.tellg();
        if (here != std::istream::pos_type(-1)) {
            source.seekg(0, std::ios::end);
            const auto end = source.tellg();
            source.seekg(here);
            if (end != std::istream::pos_type(-1) && end > here)
                compressed.resize(static_cast<std::size_t>(end - here));
        }
        // One read of the known size, then whatever a stream of unknown size still holds.
        std::size_t filled = 0;
        if (!compressed.empty())
            filled = static_cast<std::size_t>(std::max<std::streamsize>(
                0,
                buffer->sgetn(compressed.data(), static_cast<std::streamsize>(compressed.size()))));
        compressed.resize(filled);
        char chunk[65536];
        for (;;) {
            const std::streamsize got = buffer->sgetn(chunk, sizeof chunk);
            if (got <= 0)
                break;
            compressed.append(chunk, static_cast<std::size_t>(got));
        }
    }
    if (!compressed.empty()) {
        std::string inflated = inflateZlib(compressed, limit);
        // An empty memory stream takes the bytes as they are, without a copy.
        auto* memory = dynamic_cast<std::stringbuf*>(target.rdbuf());
        if (memory && memory->view().empty()) {
            memory->str(std::move(inflated));
        } else {
            target.write(inflated.data(), static_cast<std::streamsize>(inflated.size()));
        }
    }
    target.clear();
    target.seekg(0);
    target.seekp(0);
}

} // namespace vek
