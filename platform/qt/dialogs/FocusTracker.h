#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace vek::qt {

/// Follows which child of a window has, or last had, the keyboard focus: the window's active
/// control. Focus that moves to another window (a message box, a preview) or leaves the
/// application keeps the last child; a child that is destroyed is forgotten.
class FocusTracker : public QObject
{
    Q_OBJECT

public:
    /// Starts from the application's current focus. The tracker becomes a child of window and
    /// ends with it.
    explicit FocusTracker(QWidget* window);

    /// The child with or last with the focus, nullptr when none.
    QWidget* lastFocused() const;

    /// The component name of lastFocused(): its object name, or for an unnamed or Qt-internal
    /// part (a spin box's line edit, a view's viewport) that of the nearest named widget above
    /// it inside the window. Empty when no child has had the focus.
    QString lastFocusedName() const;

private:
    void follow(QWidget* now);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_lastFocused;
};

} // namespace vek::qt
