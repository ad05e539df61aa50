#pragma once

#include <QGroupBox>

namespace vek {

/// A group box that can hold the keyboard focus itself while being no tab stop: a plain
/// QGroupBox hands the focus on to its checked button. From it the next control in tab order is
/// its first tab stop, whichever of its buttons is checked.
class TFocusGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit TFocusGroupBox(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vek
