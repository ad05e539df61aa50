#pragma once

#include <QRadioButton>

namespace vek {

/// A radio button as the original platform has it: the radio buttons of one parent form one
/// exclusive choice, while each of them stays a tab stop of its own (Qt's auto-exclusive
/// buttons and exclusive button groups are a single tab stop). A click or Space selects the
/// button and never clears it; until one is selected, none is. The button with the focus shows
/// it by a dotted frame round its caption, however the focus came (key, program or click).
class TRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit TRadioButton(QWidget* parent = nullptr);

    /// The pixels the focus frame is drawn on the edges of: round the caption, within the button.
    QRect focusFrameRect() const;

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void clearSiblings();
};

} // namespace vek
