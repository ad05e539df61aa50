#include "platform/qt/widgets/RadioButton.h"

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

} // namespace vek
