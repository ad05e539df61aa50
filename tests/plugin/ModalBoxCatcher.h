#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace vek::test {

/// Reads every message box that opens while it lives and presses its OK button, as a user
/// would. For boxes shown by a module whose message seam the test cannot replace.
class ModalBoxCatcher
{
public:
    ModalBoxCatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                icons.append(box->icon());
                box->accept();
            }
        });
        m_timer.start(10);
    }

    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    QTimer m_timer;
};

} // namespace vek::test
