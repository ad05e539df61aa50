#include "platform/qt/widgets/FocusGroupBox.h"

#include <QFocusEvent>

namespace vek {

TFocusGroupBox::TFocusGroupBox(QWidget* parent) : QGroupBox(parent)
{
    // Click focus keeps it out of the tab chain and stops QGroupBox's handing on of the focus.
    setFocusPolicy(Qt::ClickFocus);
}

void TFocusGroupBox::focusInEvent(QFocusEvent* event)
{
    // Bypass QGroupBox, which would pass the focus to a child.
    QWidget::focusInEvent(event);
    update();
}

void TFocusGroupBox::paintEvent(QPaintEvent* event)
{
    QGroupBox::paintEvent(event);
}

} // namespace vek
