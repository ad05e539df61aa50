#pragma once

class QLabel;

namespace vek {

/// Sizes label to its text on one line, as the original platform's labels size themselves:
/// the width becomes that of the whole painted text (its advance, or its ink where that
/// reaches further) with the label's margins and indent. A left-aligned label keeps its left
/// edge, a right-aligned one its right edge, a centred one its centre; the height stays.
void autoSizeLabel(QLabel& label);

} // namespace vek
