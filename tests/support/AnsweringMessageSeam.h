#pragma once

#include "platform/core/base/MessageSeam.h"
#include "platform/qt/dialogs/QtMessageSeam.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace vek::test {

/// Shows a real modal box, as the module's seam does, and answers it with Enter once it is up.
/// While the box is up it notes which widget has the focus. The offscreen platform has no window
/// manager to give the activation back to the window the box came from, so this does it, after
/// the box's caller has carried on, as a window manager would.
class AnsweringMessageSeam : public MessageSeam
{
public:
    AnsweringMessageSeam() : m_previous(setMessageSeam(this)) {}
    ~AnsweringMessageSeam() override { setMessageSeam(m_previous); }
    AnsweringMessageSeam(const AnsweringMessageSeam&) = delete;
    AnsweringMessageSeam& operator=(const AnsweringMessageSeam&) = delete;

    int show(const MessageRequest& request) override
    {
        requests.push_back(request);
        QPointer<QWidget> active = QApplication::activeWindow();
        QTimer::singleShot(20, [this] { answer(); });
        const int result = m_real.show(request);
        QTimer::singleShot(0, [active] {
            if (active)
                active->activateWindow();
        });
        return result;
    }

    std::vector<MessageRequest> requests;
    QPointer<QWidget> focusWhileUp;
    bool boxWasUp = false;

private:
    void answer()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isActiveWindow()) {
            QTimer::singleShot(20, [this] { answer(); });
            return;
        }
        boxWasUp = true;
        focusWhileUp = QApplication::focusWidget();
        QTest::keyClick(box, Qt::Key_Return);
    }

    qt::QtMessageSeam m_real;
    MessageSeam* m_previous;
};

} // namespace vek::test
