#pragma once

class QByteArray;
class QRawFont;

namespace vek::qt {

/// True when the font's OpenType layout tables make the advance of each glyph depend on that
/// glyph and the next one only: no substitution features (no ligatures, no contextual forms),
/// positioning by pair adjustments alone that change the first glyph of the pair and skip no
/// glyph, and no Apple layout tables. The width of a line of text in such a font is then the
/// sum of its pairs' widths, which lets a measurer reuse them. False for any table it cannot
/// read.
bool hasPairwiseLayout(const QRawFont& font);

/// The same check on the raw tables (empty when the font has none); exposed for tests.
bool hasPairwiseLayout(const QByteArray& gsub, const QByteArray& gpos, bool hasKern,
                       bool hasAppleLayout);

} // namespace vek::qt
