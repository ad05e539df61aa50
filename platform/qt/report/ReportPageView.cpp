/*
 * Shows one prepared page, with an optional highlighted area, on a grey ground. The rendered page
 * is kept as an image that a new page or zoom discards and the next paint rebuilds. The mark is
 * drawn over that image, so moving it needs no new rendering.
 */
#include "platform/qt/report/ReportPageView.h"

#include "platform/qt/report/ReportPainter.h"

#include <QPainter>

namespace vek::qt {
namespace {

constexpr int kBorder = 8;

} // namespace

ReportPageView::ReportPageView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void ReportPageView::setPage(const PreparedPage* page)
{
    m_page.reset();
    // The view keeps its own copy, so the caller's page need not outlive this call.
    if (page)
        m_page = *page;
    m_image = QImage();
    m_mark.reset();
    setZoom(m_zoom);
}

void ReportPageView::setZoom(double pixelsPerMillimetre)
{
    m_zoom = pixelsPerMillimetre;
    m_image = QImage();
    // Example: a page 210 mm wide at 3 pixels per millimetre makes the view 210 * 3 + 2 * 8 = 646
    // pixels wide.
    if (m_page) {
        // Fixed, so that a smaller zoom or page shrinks the view again.
        setFixedSize(static_cast<int>(m_page->width * m_zoom) + 2 * kBorder,
                     static_cast<int>(m_page->height * m_zoom) + 2 * kBorder);
    }
    update();
}

void ReportPageView::setMark(std::optional<QRectF> millimetres)
{
    m_mark = millimetres;
    update();
}

void ReportPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    if (!m_page)
        return;
    if (m_image.isNull())
        m_image = renderPage(*m_page, m_zoom);
    painter.drawImage(kBorder, kBorder, m_image);
    if (m_mark) {
        // The mark is kept in page millimetres, so it follows the zoom: x = 10 at zoom 3 lands at
        // pixel 8 + 30 = 38.
        const QRectF box(kBorder + m_mark->x() * m_zoom, kBorder + m_mark->y() * m_zoom,
                         m_mark->width() * m_zoom, m_mark->height() * m_zoom);
        painter.fillRect(box, QColor(255, 255, 0, 110));
        painter.setPen(QPen(QColor(255, 128, 0), 1));
        painter.drawRect(box);
    }
}

} // namespace vek::qt
