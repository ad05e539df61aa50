/*
 * Remembers which widget inside one window last had the keyboard focus. Application focus changes
 * run through follow(), which ignores widgets outside the window, and lastFocusedName() climbs
 * from the remembered widget to the nearest usable name.
 */
#include "platform/qt/dialogs/FocusTracker.h"

#include <QApplication>
#include <QWidget>

namespace vek::qt {
namespace {

bool isComponentName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

} // namespace

FocusTracker::FocusTracker(QWidget* window) : QObject(window), m_window(window)
{
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
    // The signal reports later changes only, so a widget that already has the focus is picked up
    // here.
    follow(QApplication::focusWidget());
}

void FocusTracker::follow(QWidget* now)
{
    // isAncestorOf stops at window borders, so a box or preview owned by the window is outside.
    if (!now || !m_window || !m_window->isAncestorOf(now))
        return;
    m_lastFocused = now == m_window ? nullptr : now;
}

QWidget* FocusTracker::lastFocused() const
{
    return m_lastFocused;
}

QString FocusTracker::lastFocusedName() const
{
    for (QWidget* widget = m_lastFocused; widget && widget != m_window;
         widget = widget->parentWidget()) {
        if (isComponentName(widget->objectName()))
            return widget->objectName();
    }
    return {};
}

} // namespace vek::qt
