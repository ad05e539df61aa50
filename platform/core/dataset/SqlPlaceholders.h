#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

/// One parameter placeholder in SQL text: a colon and the parameter's name.
struct SqlPlaceholder
{
    /// Offset of the colon, from 0.
    std::size_t start = 0;
    /// Bytes from the colon to the end of the name (closing quote included).
    std::size_t length = 0;
    /// The name, without the quotes of a quoted name.
    std::string name;
};

/// The placeholders of sql, in order of appearance. A placeholder is a colon outside quoted
/// text (between two of the characters ' " `, any of which opens and closes it) that is not one
/// of two colons in a row. Its name runs up to a line feed, carriage return, blank, ")", ",",
/// ";" or the end of the text; a name that starts with a quote runs to the same quote,
/// delimiters included, and loses the two quotes. A colon with an empty name is none.
std::vector<SqlPlaceholder> findSqlPlaceholders(std::string_view sql);

/// sql with every placeholder replaced by "?", as the database client expects its parameters.
std::string positionalSql(std::string_view sql, const std::vector<SqlPlaceholder>& placeholders);

} // namespace vek
