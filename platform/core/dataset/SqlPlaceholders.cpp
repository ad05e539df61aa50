/*
 * Finds named parameters in SQL text and rewrites them as question marks. findSqlPlaceholders
 * scans once from left to right and records the byte span of each name; positionalSql then copies
 * the text between those spans. Both calls must get the same sql, because the spans are offsets
 * into it.
 */
#include "platform/core/dataset/SqlPlaceholders.h"

namespace vek {
namespace {

bool isQuote(char c)
{
    return c == '\'' || c == '"' || c == '`';
}

bool endsName(char c)
{
    return c == '\n' || c == '\r' || c == ' ' || c == ')' || c == ',' || c == ';';
}

} // namespace

std::vector<SqlPlaceholder> findSqlPlaceholders(std::string_view sql)
{
    std::vector<SqlPlaceholder> found;
    bool quoted = false;
    std::size_t position = 0;
    while (position < sql.size()) {
        const char c = sql[position];
        if (isQuote(c)) {
            // A doubled quote inside a literal flips the state twice, so in 'it''s :x' the colon
            // still counts as quoted.
            quoted = !quoted;
            ++position;
            continue;
        }
        if (c != ':' || quoted) {
            ++position;
            continue;
        }
        if (position + 1 < sql.size() && sql[position + 1] == ':') {
            // Both colons are skipped together, so a::int yields no placeholder.
            position += 2;
            continue;
        }
        const std::size_t start = position;
        std::size_t end = position + 1;
        std::string name;
        if (end < sql.size() && isQuote(sql[end])) {
            const char quote = sql[end];
            const std::size_t close = sql.find(quote, end + 1);
            if (close == std::string_view::npos) {
                name.assign(sql.substr(end + 1));
                end = sql.size();
            } else {
                name.assign(sql.substr(end + 1, close - end - 1));
                // For :"my id" the colon is at 0 and the closing quote at 7, so end is 8 and the
                // name is the 5 bytes between the quotes.
                end = close + 1;
            }
        } else {
            while (end < sql.size() && !endsName(sql[end]))
                ++end;
            name.assign(sql.substr(start + 1, end - start - 1));
        }
        // Scanning resumes after the whole name, so the quotes of a quoted name do not flip
        // quoted.
        position = end;
        if (!name.empty())
            found.push_back({start, end - start, std::move(name)});
    }
    return found;
}

std::string positionalSql(std::string_view sql, const std::vector<SqlPlaceholder>& placeholders)
{
    std::string result;
    result.reserve(sql.size());
    std::size_t copied = 0;
    // The spans must be in ascending order and must not overlap, or the subtraction wraps. For
    // "id=:a, :b" the pieces "id=" and ", " are copied around two marks, giving "id=?, ?".
    for (const SqlPlaceholder& placeholder : placeholders) {
        result.append(sql.substr(copied, placeholder.start - copied));
        result.push_back('?');
        copied = placeholder.start + placeholder.length;
    }
    result.append(sql.substr(copied));
    return result;
}

} // namespace vek
