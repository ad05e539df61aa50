/*
 * Measures text widths in millimetres with Qt font metrics. Each family and style is measured at
 * one large reference size and cached, and textWidth scales the result to the requested point
 * size.
 */
#include "platform/qt/QtTextMeasurer.h"

#include "platform/qt/QtText.h"

#include <QFont>
#include <QFontMetricsF>

#include <vector>

namespace vek::qt {
namespace {

// Metrics are taken at a large pixel size and scaled: without hinting, advances are linear.
constexpr int kReferencePixels = 1000;
constexpr double kMillimetresPerPoint = 25.4 / 72.0;

} // namespace

QFont qtFontOf(const ReportFont& font)
{
    // Liberation Sans has the same advance widths as Arial, so measured text keeps its width.
    const QString family = font.family == "Arial" ? QStringLiteral("Liberation Sans")
                                                  : fromCp1252(font.family);
    // No size is set here; metricsOf adds the reference size itself.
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
    struct Entry
    {
        ReportFont font;
        QFontMetricsF metrics;
    };
    std::vector<Entry> entries;

    // The reference lasts only until a new font is added, as the vector may then move its entries;
    // textWidth uses it at once.
    const QFontMetricsF& metricsOf(const ReportFont& font)
    {
        for (const Entry& entry : entries) {
            // The point size is left out of the comparison because the metrics are the same for
            // every size.
            if (entry.font.family == font.family && entry.font.bold == font.bold &&
                entry.font.italic == font.italic && entry.font.underline == font.underline)
                return entry.metrics;
        }
        QFont qtFont = qtFontOf(font);
        qtFont.setPixelSize(kReferencePixels);
        entries.push_back(Entry{font, QFontMetricsF(qtFont)});
        return entries.back().metrics;
    }
};

QtTextMeasurer::QtTextMeasurer() : m_cache(std::make_unique<Cache>()) {}

QtTextMeasurer::~QtTextMeasurer() = default;

double QtTextMeasurer::textWidth(std::string_view text, const ReportFont& font) const
{
    const QFontMetricsF& metrics = m_cache->metricsOf(font);
    // A text 500 pixels wide at the reference size is half an em; at 12 points that is 6 points,
    // about 2.12 mm.
    return metrics.horizontalAdvance(fromCp1252(text)) / kReferencePixels * font.pointSize *
           kMillimetresPerPoint;
}

} // namespace vek::qt
