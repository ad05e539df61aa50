#include "platform/qt/widgets/AutoSize.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace vek {

void autoSizeLabel(QLabel& label)
{
    const QFontMetrics metrics(label.font());
    const QString text = label.text();
    const QRect ink = metrics.boundingRect(text);
    int width = text.isEmpty() ? 0 : std::max(metrics.horizontalAdvance(text), ink.right() + 1);
    // What QLabel keeps free around its text: its frame and contents margins, its margin on
    // both sides and its indent on the aligned side (a negative indent is none without a
    // frame).
    const QMargins margins = label.contentsMargins();
    width += margins.left() + margins.right() + 2 * label.margin();
    if (label.indent() > 0)
        width += label.indent();

    QRect geometry = label.geometry();
    const Qt::Alignment horizontal = label.alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignRight)
        geometry.setLeft(geometry.right() + 1 - width);
    else if (horizontal & Qt::AlignHCenter)
        geometry = QRect(geometry.center().x() + 1 - (width + 1) / 2, geometry.y(), width,
                         geometry.height());
    else
        geometry.setWidth(width);
    label.setGeometry(geometry);
}

} // namespace vek
