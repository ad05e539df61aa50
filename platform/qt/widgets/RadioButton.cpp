#include "platform/qt/widgets/RadioButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vek {

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent)
{
    setAutoExclusive(false);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked)
            clearSiblings();
    });
}

void TRadioButton::nextCheckState()
{
    // The selected button stays selected: the choice moves only to another button.
    if (!isChecked())
        setChecked(true);
}

void TRadioButton::clearSiblings()
{
    if (!parentWidget())
        return;
    for (TRadioButton* sibling :
         parentWidget()->findChildren<TRadioButton*>(Qt::FindDirectChildrenOnly)) {
        if (sibling != this)
            sibling->setChecked(false);
    }
}

QRect TRadioButton::focusFrameRect() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this);
    const QRect caption = style()->itemTextRect(
        fontMetrics(), contents, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
        isEnabled(), text());
    return caption.adjusted(-1, 0, 1, 0).intersected(rect());
}

void TRadioButton::paintEvent(QPaintEvent*)
{
    // Most styles draw a focus frame only after a key moved the focus, and each its own way; the
    // platform draws the same dotted frame round the caption however the focus came.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const bool focused = option.state & QStyle::State_HasFocus;
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_RadioButton, option);
    if (!focused || text().isEmpty())
        return;
    QPen pen(palette().color(QPalette::WindowText), 0);
    pen.setDashPattern({1.0, 1.0});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A rectangle's outline covers one pixel more to the right and below than its size.
    painter.drawRect(focusFrameRect().adjusted(0, 0, -1, -1));
}

} // namespace vek
