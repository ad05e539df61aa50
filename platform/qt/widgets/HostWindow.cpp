/*
 * Places a screen inside a window known only by its id and keeps it at that window's size. An id
 * is tried first as a widget of this process, then as a foreign native window. In both cases a
 * follower owned by the screen watches the host through an event filter and repeats the sizing on
 * each resize.
 */
#include "platform/qt/widgets/HostWindow.h"

#include "platform/core/base/Exception.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace vek::qt {

QWidget* HostWindow::findWidget(WId id)
{
    return id ? QWidget::find(id) : nullptr;
}

HostWindow* HostWindow::attach(QWidget& screen, WId id)
{
    if (!id) {
        fill(screen);
        return nullptr;
    }
    if (QWidget* host = findWidget(id)) {
        if (screen.parentWidget() != host)
            screen.setParent(host);
        auto* follower = new HostWindow(screen, host, nullptr);
        fill(screen);
        return follower;
    }
    QWindow* foreign = QWindow::fromWinId(id);
    if (!foreign)
        throw Exception("The host window " + std::to_string(id) + " does not exist");
    // Asking for the id forces the native window into existence; before that windowHandle may
    // return null.
    screen.winId();
    screen.windowHandle()->setParent(foreign);
    // The foreign window is passed twice: as the object to watch and as the wrapper to delete
    // along with the follower.
    auto* follower = new HostWindow(screen, foreign, foreign);
    screen.setGeometry(QRect(QPoint(0, 0), foreign->size()));
    return follower;
}

void HostWindow::fill(QWidget& screen)
{
    if (QWidget* parent = screen.parentWidget()) {
        screen.setGeometry(parent->rect());
    } else if (QWindow* handle = screen.windowHandle();
               handle && handle->parent() && !screen.isWindow()) {
        screen.setGeometry(QRect(QPoint(0, 0), handle->parent()->size()));
    } else if (const QScreen* display = QGuiApplication::primaryScreen()) {
        screen.setGeometry(display->availableGeometry());
    }
}

HostWindow::HostWindow(QWidget& screen, QObject* watched, QWindow* foreign)
    : QObject(&screen), m_screen(&screen), m_foreign(foreign)
{
    watched->installEventFilter(this);
    // The wrapper of a foreign window is ours; the window itself stays the host's.
    if (foreign)
        connect(this, &QObject::destroyed, foreign, &QObject::deleteLater);
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_screen) {
        // With a foreign host the size comes straight from its window, because the screen has no
        // parent widget for fill to measure.
        if (m_foreign && watched == m_foreign)
            m_screen->setGeometry(QRect(QPoint(0, 0), m_foreign->size()));
        else
            fill(*m_screen);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vek::qt
