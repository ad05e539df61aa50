/*
 * Paints up to two nested one-pixel frames, the outer before the inner, because each frame drawn
 * shrinks the rectangle the next one uses.
 */
#include "platform/qt/widgets/Panel.h"

#include <QPainter>

namespace vek {

namespace {

void drawBevel(QPainter& painter, QRect& rect, TPanel::Bevel bevel, const QPalette& palette)
{
    if (bevel == TPanel::bvNone)
        return;
    const QColor topLeft = palette.color(bevel == TPanel::bvRaised ? QPalette::Light : QPalette::Dark);
    const QColor bottomRight = palette.color(bevel == TPanel::bvRaised ? QPalette::Dark : QPalette::Light);
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    // Drawn second, so the bottom-left and top-right corner pixels take this colour.
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    // In a 100 by 50 panel the next frame runs from (1, 1) to (98, 48). With bvNone this is not
    // reached, so the inner bevel then sits on the panel's edge.
    rect.adjust(1, 1, -1, -1);
}

} // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
}

void TPanel::setBevelOuter(Bevel bevel)
{
    m_bevelOuter = bevel;
    update();
}

void TPanel::setBevelInner(Bevel bevel)
{
    m_bevelInner = bevel;
    update();
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect = this->rect();
    drawBevel(painter, rect, m_bevelOuter, palette());
    drawBevel(painter, rect, m_bevelInner, palette());
}

} // namespace vek
