#include "platform/qt/text/QtTextMeasurer.h"

#include "platform/core/text/Cp1252.h"
#include "platform/qt/text/PairwiseLayout.h"
#include "platform/qt/text/QtText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vek::qt {
namespace {

// Metrics are taken at a large pixel size and scaled: without hinting, advances are linear.
constexpr int kReferencePixels = 1000;
constexpr double kMillimetresPerPoint = 25.4 / 72.0;
// Qt lays text out in fixed point, 1/64 of a pixel.
constexpr double kUnitsPerPixel = 64;
constexpr std::int32_t kUnknown = std::numeric_limits<std::int32_t>::min();

} // namespace

QFont qtFontOf(const ReportFont& font)
{
    const QString family = font.family == "Arial" ? QStringLiteral("Liberation Sans")
                                                  : fromCp1252(font.family);
    QFont result(family);
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setStyleStrategy(QFont::PreferOutline);
    return result;
}

struct QtTextMeasurer::Cache
{
    /// The metrics of one font at the reference size. Laying a text out costs Qt a glyph load
    /// per character at that size, so where the font's layout is pairwise (see
    /// hasPairwiseLayout) a text's width is summed from the widths of its character pairs,
    /// each measured by Qt once: the width of a character followed by another is that of the
    /// two less that of the second alone. In Qt's fixed-point units the sum is exactly what Qt
    /// gives for the whole text.
    struct Entry
    {
        ReportFont font;
        QFontMetricsF metrics;
        bool pairwise = false;
        /// Per character: whether it may be summed (printable and in the font itself, so
        /// that no fallback font lays it out), and its width alone (kUnknown until measured).
        std::array<bool, 256> summable{};
        std::array<std::int32_t, 256> alone{};
        /// The width a character adds when another follows, by (first << 8 | second);
        /// allocated at first use.
        std::vector<std::int32_t> followed;
    };
    std::vector<Entry> entries;

    Entry& entryOf(const ReportFont& font)
    {
        for (Entry& entry : entries) {
            if (entry.font.family == font.family && entry.font.bold == font.bold &&
                entry.font.italic == font.italic && entry.font.underline == font.underline)
                return entry;
        }
        QFont qtFont = qtFontOf(font);
        qtFont.setPixelSize(kReferencePixels);
        Entry entry{font, QFontMetricsF(qtFont), false, {}, {}, {}};
        const QRawFont raw = QRawFont::fromFont(qtFont);
        entry.pairwise = hasPairwiseLayout(raw) && qtFont.kerning() &&
                         qtFont.letterSpacing() == 0 && qtFont.wordSpacing() == 0 &&
                         qtFont.capitalization() == QFont::MixedCase;
        for (int byte = 0; byte < 256; ++byte) {
            const QChar character(cp1252ToUnicode(static_cast<unsigned char>(byte)));
            // Soft hyphens show only at the end of a line, so their width depends on where
            // they stand.
            entry.summable[static_cast<std::size_t>(byte)] =
                entry.pairwise && character.isPrint() && character != QChar::SoftHyphen &&
                raw.supportsCharacter(character);
        }
        entry.alone.fill(kUnknown);
        entries.push_back(std::move(entry));
        return entries.back();
    }
};

namespace {

QChar unicodeOf(unsigned char byte)
{
    return QChar(cp1252ToUnicode(byte));
}

std::int32_t unitsOf(const QFontMetricsF& metrics, const QString& text)
{
    return static_cast<std::int32_t>(std::lround(metrics.horizontalAdvance(text) * kUnitsPerPixel));
}

} // namespace

QtTextMeasurer::QtTextMeasurer() : m_cache(std::make_unique<Cache>()) {}

QtTextMeasurer::~QtTextMeasurer() = default;

double QtTextMeasurer::textWidth(std::string_view text, const ReportFont& font) const
{
    Cache::Entry& entry = m_cache->entryOf(font);
    double pixels = 0;
    bool summable = !text.empty();
    for (const char c : text)
        summable = summable && entry.summable[static_cast<unsigned char>(c)];
    if (summable) {
        if (entry.followed.empty())
            entry.followed.assign(256 * 256, kUnknown);
        std::int64_t units = 0;
        const std::size_t last = text.size() - 1;
        for (std::size_t i = 0; i < last; ++i) {
            const auto first = static_cast<unsigned char>(text[i]);
            const auto second = static_cast<unsigned char>(text[i + 1]);
            std::int32_t& followed = entry.followed[std::size_t(first) << 8 | second];
            if (followed == kUnknown) {
                const QChar pair[] = {unicodeOf(first), unicodeOf(second)};
                followed = unitsOf(entry.metrics, QString(pair, 2)) -
                           unitsOf(entry.metrics, QString(pair[1]));
            }
            units += followed;
        }
        const auto end = static_cast<unsigned char>(text[last]);
        std::int32_t& alone = entry.alone[end];
        if (alone == kUnknown)
            alone = unitsOf(entry.metrics, QString(unicodeOf(end)));
        units += alone;
        pixels = static_cast<double>(units) / kUnitsPerPixel;
    } else {
        pixels = entry.metrics.horizontalAdvance(fromCp1252(text));
    }
    return pixels / kReferencePixels * font.pointSize * kMillimetresPerPoint;
}

} // namespace vek::qt
