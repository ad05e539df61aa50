#include "platform/qt/dialogs/QtWaitSeam.h"

#include "platform/qt/text/QtText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace vek::qt {
namespace {

constexpr int kLeft = 10;
constexpr int kAboveBottom = 100;
constexpr int kWidth = 300;
constexpr int kHeight = 40;
constexpr int kExposeWaitMs = 500;

const QColor kYellow(255, 255, 0);
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);

// One pixel wide bevel along the inside of rect: raised is light above and left.
void drawBevel(QPainter& painter, const QRect& rect, bool raised)
{
    const QColor& topLeft = raised ? kLight : kShadow;
    const QColor& bottomRight = raised ? kShadow : kLight;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

class QtWaitWindow : public WaitWindow
{
public:
    explicit QtWaitWindow(std::unique_ptr<WaitWindowWidget> widget) : m_widget(std::move(widget)) {}
    ~QtWaitWindow() override
    {
        m_widget->hide();
        // Nothing else has run on this thread since the window was painted; flush the hide so
        // that the box that may follow does not appear beside a stale window.
        QGuiApplication::sync();
    }

private:
    std::unique_ptr<WaitWindowWidget> m_widget;
};

} // namespace

WaitWindowWidget::WaitWindowWidget(const QString& caption, const QString& text)
    // The tool-tip kind is the one top-level window that no platform activates on show.
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
      m_text(text)
{
    setObjectName(QStringLiteral("WaitWindow"));
    setWindowTitle(caption);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("Arial"), 11);
    font.setBold(true);
    setFont(font);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    setGeometry(kLeft, screenHeight - kAboveBottom, kWidth, kHeight);
    setFixedSize(kWidth, kHeight);
}

void WaitWindowWidget::showAndPaint()
{
    show();
    QElapsedTimer waited;
    waited.start();
    // Until the window is exposed a repaint reaches nothing. User input stays queued: the
    // request that follows must not be re-entered by a key or a click.
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < kExposeWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    repaint();
    QGuiApplication::sync();
}

void WaitWindowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect outer = rect();
    painter.fillRect(outer, kYellow);
    drawBevel(painter, outer, true);
    drawBevel(painter, outer.adjusted(1, 1, -1, -1), false);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(outer.adjusted(2, 2, -2, -2), Qt::AlignCenter, m_text);
}

std::unique_ptr<WaitWindow> QtWaitSeam::open(const WaitRequest& request)
{
    auto widget =
        std::make_unique<WaitWindowWidget>(fromCp1252(request.caption), fromCp1252(request.text));
    widget->showAndPaint();
    return std::make_unique<QtWaitWindow>(std::move(widget));
}

void installQtWaitSeamIfNone()
{
    static QtWaitSeam seam;
    if (!waitSeam())
        setWaitSeam(&seam);
}

} // namespace vek::qt
