#include "platform/qt/report/ReportPainter.h"

#include "platform/core/report/PreparedPage.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/QtTextMeasurer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vek::qt {
namespace {

QColor colorOf(ReportColor color)
{
    return QColor(redOf(color), greenOf(color), blueOf(color));
}

/// The font of the last text, kept while the next texts use the same one, and the scale of
/// the painter's transform that goes with it.
struct CurrentFont
{
    std::optional<ReportFont> font;
    double ascent = 0; ///< device units
    double scale = 1;  ///< applied on top of the page's own transform
};

/// Selects the font for texts. Fonts are drawn at a whole number of device pixels; a text
/// painted at the size nearest to its point size would come out up to a few percent wider or
/// narrower than the width it was laid out with (at screen resolutions). So the font takes the
/// nearest whole pixel size and the painter scales it to the exact size.
void selectFont(QPainter& painter, const QTransform& base, const ReportFont& font,
                CurrentFont& current)
{
    if (current.font && *current.font == font)
        return;
    const double exact = font.pointSize * painter.device()->logicalDpiY() / 72.0;
    const int pixels = std::max(1, static_cast<int>(std::lround(exact)));
    QFont qtFont = qtFontOf(font);
    qtFont.setPixelSize(pixels);
    current.scale = exact / pixels;
    painter.setWorldTransform(QTransform::fromScale(current.scale, current.scale) * base);
    painter.setFont(qtFont);
    painter.setPen(colorOf(font.color));
    current.font = font;
    current.ascent = QFontMetricsF(qtFont, painter.device()).ascent() * current.scale;
}

} // namespace

QImage renderPage(const PreparedPage& page, double pixelsPerMillimetre)
{
    QImage image(static_cast<int>(page.width * pixelsPerMillimetre + 0.5),
                 static_cast<int>(page.height * pixelsPerMillimetre + 0.5), QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(pixelsPerMillimetre * 1000 + 0.5));
    image.setDotsPerMeterY(static_cast<int>(pixelsPerMillimetre * 1000 + 0.5));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(page, painter);
    return image;
}

void paintPage(const PreparedPage& page, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double sx = painter.device()->logicalDpiX() / 25.4;
    const double sy = painter.device()->logicalDpiY() / 25.4;
    const QTransform base = painter.worldTransform();
    CurrentFont current;
    for (const PreparedItem& item : page.items) {
        const QRectF box(item.x * sx, item.y * sy, item.width * sx, item.height * sy);
        if (item.kind == PreparedItem::Kind::Rectangle) {
            if (current.scale != 1) {
                painter.setWorldTransform(base);
                current.scale = 1;
            }
            if (item.penWidth > 0) {
                QPen pen(colorOf(item.penColor));
                pen.setWidthF(item.penWidth * sx);
                pen.setJoinStyle(Qt::MiterJoin);
                painter.setPen(pen);
            } else {
                painter.setPen(Qt::NoPen);
            }
            painter.setBrush(item.filled ? QBrush(colorOf(item.brushColor)) : QBrush());
            painter.drawRect(box);
            current.font.reset();
            continue;
        }
        // Under the text scale, device positions are divided by it.
        if (item.opaque) {
            const double s = current.scale;
            painter.fillRect(QRectF(box.x() / s, box.y() / s, box.width() / s, box.height() / s),
                             colorOf(item.backgroundColor));
        }
        if (item.text.empty())
            continue;
        selectFont(painter, base, item.font, current);
        painter.drawText(
            QPointF(box.x() / current.scale, (box.y() + current.ascent) / current.scale),
            fromCp1252(item.text));
    }
    painter.restore();
}

} // namespace vek::qt
