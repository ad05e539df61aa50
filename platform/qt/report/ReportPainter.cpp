#include "platform/qt/report/ReportPainter.h"

#include "platform/core/report/PreparedPage.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/QtTextMeasurer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <optional>

namespace vek::qt {
namespace {

QColor colorOf(ReportColor color)
{
    return QColor(redOf(color), greenOf(color), blueOf(color));
}

/// The font of the last text, kept while the next texts use the same one.
struct CurrentFont
{
    std::optional<ReportFont> font;
    double ascent = 0;
};

void selectFont(QPainter& painter, const ReportFont& font, CurrentFont& current)
{
    if (current.font && *current.font == font)
        return;
    QFont qtFont = qtFontOf(font);
    qtFont.setPointSizeF(font.pointSize);
    painter.setFont(qtFont);
    painter.setPen(colorOf(font.color));
    current.font = font;
    current.ascent = QFontMetricsF(qtFont, painter.device()).ascent();
}

} // namespace

QImage renderPage(const PreparedPage& page, double pixelsPerMillimetre)
{
    QImage image(static_cast<int>(page.width * pixelsPerMillimetre + 0.5),
                 static_cast<int>(page.height * pixelsPerMillimetre + 0.5),
                 QImage::Format_RGB32);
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
    CurrentFont current;
    for (const PreparedItem& item : page.items) {
        const QRectF box(item.x * sx, item.y * sy, item.width * sx, item.height * sy);
        if (item.kind == PreparedItem::Kind::Rectangle) {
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
        if (item.opaque)
            painter.fillRect(box, colorOf(item.backgroundColor));
        if (item.text.empty())
            continue;
        selectFont(painter, item.font, current);
        painter.drawText(QPointF(box.x(), box.y() + current.ascent), fromCp1252(item.text));
    }
    painter.restore();
}

} // namespace vek::qt
