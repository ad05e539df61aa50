#pragma once

#include "platform/core/report/PreparedPage.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace vek::qt {

/// Shows one built page at a zoom, with an optional mark (millimetres) over found text.
class ReportPageView : public QWidget
{
    Q_OBJECT

public:
    explicit ReportPageView(QWidget* parent = nullptr);

    /// The page to show (copied); nullptr shows nothing.
    void setPage(const PreparedPage* page);
    /// Screen pixels per millimetre.
    void setZoom(double pixelsPerMillimetre);
    double zoom() const { return m_zoom; }
    void setMark(std::optional<QRectF> millimetres);
    std::optional<QRectF> mark() const { return m_mark; }
    bool hasPage() const { return m_page.has_value(); }
    int pageNumber() const { return m_page ? m_page->number : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PreparedPage> m_page;
    double m_zoom = 1;
    std::optional<QRectF> m_mark;
    QImage m_image;
};

} // namespace vek::qt
