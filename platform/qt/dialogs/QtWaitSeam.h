#pragma once

#include "platform/core/base/WaitSeam.h"

#include <QString>
#include <QWidget>

namespace vek::qt {

/// The wait window: a borderless top-level window without owner, kept above the other
/// windows, 300 by 40 pixels at left 10 and 100 pixels above the bottom of the primary screen,
/// yellow, filled by one panel (outer bevel raised, inner bevel lowered) with the text centred
/// in Arial 11 points bold, black. It never takes the focus and the window manager neither
/// places nor decorates it.
class WaitWindowWidget : public QWidget
{
    Q_OBJECT

public:
    WaitWindowWidget(const QString& caption, const QString& text);

    const QString& text() const { return m_text; }

    /// Shows it without activating it, lets the window system map it (at most half a second,
    /// no user input handled meanwhile), then paints it and flushes the painting to the screen.
    /// The caller is about to block the user-interface thread, so nothing would paint it later.
    void showAndPaint();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

/// The seam that shows WaitWindowWidget; the window closes when the caller releases it.
class QtWaitSeam : public WaitSeam
{
public:
    std::unique_ptr<WaitWindow> open(const WaitRequest& request) override;
};

/// Installs a process-wide QtWaitSeam unless a seam is already installed (tests install a
/// recorder first).
void installQtWaitSeamIfNone();

} // namespace vek::qt
