#pragma once

#include "platform/core/dataset/Variant.h"
#include "platform/core/text/CharSet.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vek {

struct RegionalSettings;
class TParam;
class TParams;

/// Options of the whole-word functions, combined with "|".
enum WordOptions : unsigned {
    NoWordOptions = 0,
    /// Replace every occurrence, not only the first.
    ReplaceAll = 1,
    /// Compare with the letters A to Z lowered (no other letter changes case).
    IgnoreCase = 2,
};

/// The characters that delimit a word in SQL text for inlineParams: tab, line feed, carriage
/// return, blank, "!", "(", ")", ",", "." and "?".
inline constexpr CharSet kSqlWordDelimiters{std::string_view("\t\n\r !(),.?", 10)};

/// Finds the first occurrence of word in text that stands between delimiters (a character of
/// delimiters, or the start or end of the text, on each side). Overlapping candidates are all
/// tried. On success matchStart and matchEnd are the match's first and last positions,
/// counted from 1; on failure they carry no meaning. An empty word is never found. Only
/// IgnoreCase of options matters here.
bool findWholeWord(std::string_view text, std::string_view word, unsigned options,
                   const CharSet& delimiters, std::size_t& matchStart, std::size_t& matchEnd);

/// Replaces the first whole-word occurrence of word (with ReplaceAll, every one) by
/// replacement. After a match the rest of the text is searched as a text of its own, so its
/// first character counts as standing after a delimiter; the replacement and the text before
/// a match are never searched again. Runs in time linear in the text and the matches.
std::string replaceWholeWord(std::string_view text, std::string_view word,
                             std::string_view replacement, unsigned options,
                             const CharSet& delimiters);

/// The number as an SQL decimal literal: at least one digit before a point, exactly four
/// after it, rounded half away from zero, no grouping ("1234.5000", "-3.0000").
std::string floatToSql(double value);

/// The SQL text made self-contained: carriage returns and line feeds become blanks, "=:"
/// becomes "= :", then, for each parameter in list order, every whole-word placeholder
/// (":" and the name, ASCII case ignored, kSqlWordDelimiters) in text that came from the SQL
/// is replaced by the literal of the parameter's value. Literals inserted are never searched
/// for later placeholders. Number and date formats follow settings. Throws EConvertError
/// when a value cannot be written as its data type asks (a null value of any type, a whole
/// number type whose text is no whole number, a number or date type whose value is no number).
std::string inlineParams(std::string_view sql, const TParams& params,
                         const RegionalSettings& settings);

/// The literal inlineParams writes for a parameter: chosen by its data type, from its value.
/// Throws EConvertError as inlineParams does.
std::string sqlLiteral(const TParam& param, const RegionalSettings& settings);

/// The value the direct path binds for a parameter: converted to its data type as sqlLiteral
/// converts it for the web path, so that both paths read a value alike and fail alike
/// (EConvertError). Whole-number types give a whole number (the text form, which must be one;
/// text when it is beyond 64 bits, for the database to judge), ftFloat a floating-point number,
/// ftCurrency a currency, ftBCD and ftFMTBcd a number as it is (other values their text form),
/// the date and time types a date-time, every other type the text form. Null fails for every
/// type, as it does for the web path; a value never set gives what sqlLiteral writes for it.
/// Number and date formats follow settings: a text parameter holding 1.5 is "1,5" under a
/// comma separator, and a date given as text is read by the short date format.
Variant paramBindValue(const TParam& param, const RegionalSettings& settings);

/// The stream inflater: reads every byte from source's position to its end, inflates them as one
/// zlib-format stream (header, deflate data, Adler-32 check) and writes all inflated bytes to
/// target at its position; then sets target's position (read and write) to 0, also when source
/// had no bytes left. Damaged or truncated data, bytes after the stream's end, or more than
/// limit inflated bytes throw EZlibError before anything is written to target.
void decompressStream(std::istream& source, std::iostream& target,
                      std::size_t limit = std::size_t{1} << 30);

} // namespace vek
