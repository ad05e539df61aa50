#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;

namespace vek::qt {

/// A screen inside a host window given by its window id. A host widget of this process becomes
/// the screen's parent widget; a native window of another toolkit becomes the parent of the
/// screen's native window. The screen fills its parent's client area and follows its resizes.
class HostWindow : public QObject
{
    Q_OBJECT

public:
    /// The host's widget of id, or nullptr when id names no widget of this process.
    static QWidget* findWidget(WId id);

    /// Makes screen fill the host window id (0: the screen stays a window of its own). The
    /// returned object belongs to screen. Throws vek::Exception when id names no window.
    static HostWindow* attach(QWidget& screen, WId id);

    /// Gives screen its parent's client area (or the screen's available area when it has none).
    static void fill(QWidget& screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HostWindow(QWidget& screen, QObject* watched, QWindow* foreign);

    QPointer<QWidget> m_screen;
    QPointer<QWindow> m_foreign;
};

} // namespace vek::qt
