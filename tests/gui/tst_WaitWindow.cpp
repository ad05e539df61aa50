/*
 * Opens the wait window through a seam object and checks it from outside: events seen, pixels
 * drawn, widget properties, focus and lifetime. The tests get the widget by searching the
 * application's top-level widgets, since open hands back a handle, not the widget. That handle
 * keeps the window up: resetting it or leaving its scope must take the window away, so each test
 * holds it in a local while it looks. Most tests build their own seam; the last one goes through
 * the global seam and restores it.
 */
#include "platform/qt/dialogs/QtWaitSeam.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

const vek::WaitRequest kRequest{"Aguarde...", "Conectando ao WebServer"};

// A window that exists but is hidden gives null, as does none at all, so a null result alone does
// not prove destruction.
vek::qt::WaitWindowWidget* openWaitWidget()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* wait = qobject_cast<vek::qt::WaitWindowWidget*>(widget);
        if (wait && wait->isVisible())
            return wait;
    }
    return nullptr;
}

// Counts the paint events that reach a wait window.
class PaintCounter : public QObject
{
public:
    // Installed on the application object, this sees events before their receivers do. Returning
    // false lets each one go on, so counting does not change what is painted.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<vek::qt::WaitWindowWidget*>(watched))
            ++paints;
        return false;
    }
    int paints = 0;
};

} // namespace

// The Qt wait window as the user sees it while a request blocks the user-interface thread.
class tst_WaitWindow : public QObject
{
    Q_OBJECT

private slots:
    void paintedBeforeOpenReturns();
    void onTheScreenBeforeOpenReturns();
    void placedAndShapedAsDesigned();
    void showsTheTextWholeOnYellow();
    void leavesTheFocusWhereItWas();
    void closedWhenReleased();
    void installsOnlyWhenNoSeamIsThere();
};

void tst_WaitWindow::paintedBeforeOpenReturns()
{
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    vek::qt::QtWaitSeam seam;
    auto window = seam.open(kRequest);
    // Removed before the checks, so the count covers paints delivered while open was running and
    // none that a later event loop would bring.
    qApp->removeEventFilter(&counter);
    QVERIFY(openWaitWidget());
    QVERIFY(counter.paints >= 1);
}

// What the X server shows, read back without letting Qt process anything after open: the
// request that follows blocks the thread, so nothing would paint the window later.
void tst_WaitWindow::onTheScreenBeforeOpenReturns()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X server (the tst_WaitWindow_x11 run)");
    vek::qt::QtWaitSeam seam;
    auto window = seam.open(kRequest);
    // The expected place is worked out from the screen, not asked of the widget: on a screen 1080
    // high, top is 980.
    QScreen* screen = QGuiApplication::primaryScreen();
    const int top = screen->geometry().height() - 100;
    const QImage shown = screen->grabWindow(0, 10, top, 300, 40).toImage();
    QCOMPARE(shown.size(), QSize(300, 40));
    // Five pixels in from two opposite corners, clear of the centred text, so both must be plain
    // background.
    QCOMPARE(shown.pixelColor(5, 5), QColor(255, 255, 0));
    QCOMPARE(shown.pixelColor(295, 35), QColor(255, 255, 0));
    // Row 20 is the middle of the 40 rows, where the text runs. Yellow has a lightness of about
    // 127 and black 0, so a limit of 80 counts text and not background.
    int dark = 0;
    for (int x = 0; x < shown.width(); ++x)
        dark += shown.pixelColor(x, 20).lightness() < 80 ? 1 : 0;
    QVERIFY2(dark > 10, "no text on the screen");
    window.reset();
    // Waits until the X server has handled the closing; without it the grab could still show the
    // window.
    QGuiApplication::sync();
    const QImage after = screen->grabWindow(0, 10, top, 300, 40).toImage();
    // What lies beneath is unknown, so the check is just that the yellow has gone.
    QVERIFY(after.pixelColor(5, 5) != QColor(255, 255, 0));
}

void tst_WaitWindow::placedAndShapedAsDesigned()
{
    vek::qt::QtWaitSeam seam;
    auto window = seam.open(kRequest);
    vek::qt::WaitWindowWidget* widget = openWaitWidget();
    QVERIFY(widget);
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // With a screen height of 1080 this is (10, 980, 300, 40), leaving 60 pixels below the window.
    QCOMPARE(widget->geometry(), QRect(10, screenHeight - 100, 300, 40));
    QCOMPARE(widget->windowTitle(), QStringLiteral("Aguarde..."));
    QVERIFY(widget->isWindow());
    QVERIFY(!widget->parentWidget());
    const Qt::WindowFlags flags = widget->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(widget->testAttribute(Qt::WA_ShowWithoutActivating));
    // QFont::family gives the family asked for, not the one the system substitutes, so this holds
    // where Arial is not installed.
    QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
    QCOMPARE(widget->font().pointSize(), 11);
    QVERIFY(widget->font().bold());
}

void tst_WaitWindow::showsTheTextWholeOnYellow()
{
    vek::qt::QtWaitSeam seam;
    auto window = seam.open(kRequest);
    vek::qt::WaitWindowWidget* widget = openWaitWidget();
    QVERIFY(widget);
    QCOMPARE(widget->text(), QStringLiteral("Conectando ao WebServer"));
    const QFontMetrics metrics(widget->font());
    const QRect textBox = metrics.boundingRect(widget->text());
    // Two pixels are kept free at each side for the bevels: the text may take 296 of the 300
    // across and 36 of the 40 down.
    QVERIFY2(textBox.width() <= widget->width() - 4, qPrintable(QString::number(textBox.width())));
    QVERIFY(textBox.height() <= widget->height() - 4);

    const QImage image = widget->grab().toImage();
    // Bevels: light above and left outside, shadow inside.
    QCOMPARE(image.pixelColor(5, 0), QColor(255, 255, 255));
    QCOMPARE(image.pixelColor(5, 1), QColor(128, 128, 128));
    QCOMPARE(image.pixelColor(5, 5), QColor(255, 255, 0));
    // Black text in the middle band, none near the ends: it is centred.
    int darkLeft = image.width();
    int darkRight = -1;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            if (image.pixelColor(x, y).lightness() < 80) {
                darkLeft = std::min(darkLeft, x);
                darkRight = std::max(darkRight, x);
            }
        }
    }
    QVERIFY(darkRight > darkLeft);
    const int leftGap = darkLeft;
    // Counts the columns right of the last dark one: with darkLeft 60 and darkRight 238 in 300
    // columns, the gaps are 60 and 300 - 1 - 238 = 61, within the tolerance of 3.
    const int rightGap = image.width() - 1 - darkRight;
    QVERIFY2(std::abs(leftGap - rightGap) <= 3,
             qPrintable(QStringLiteral("%1 %2").arg(leftGap).arg(rightGap)));
    // The drawn span must nearly reach the measured width, so text that is cut off fails even when
    // it is centred.
    QVERIFY(darkRight - darkLeft + 1 >= textBox.width() - 4);
}

void tst_WaitWindow::leavesTheFocusWhereItWas()
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    form.show();
    form.activateWindow();
    // Activation is up to the window system and comes later, so the test waits for it; otherwise a
    // lost focus could not be told from one never gained.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    vek::qt::QtWaitSeam seam;
    auto window = seam.open(kRequest);
    // Lets pending focus and activation events arrive, so a late theft of the focus shows here.
    QCoreApplication::processEvents();
    QVERIFY(edit->hasFocus());
    QCOMPARE(QApplication::activeWindow(), &form);
    window.reset();
    QVERIFY(edit->hasFocus());
}

void tst_WaitWindow::closedWhenReleased()
{
    vek::qt::QtWaitSeam seam;
    auto window = seam.open(kRequest);
    QVERIFY(openWaitWidget());
    window.reset();
    QVERIFY(!openWaitWidget());
    // Looks at hidden widgets too, which openWaitWidget passes over: the window must be destroyed,
    // not just hidden.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<vek::qt::WaitWindowWidget*>(widget));
}

void tst_WaitWindow::installsOnlyWhenNoSeamIsThere()
{
    vek::qt::QtWaitSeam mine;
    // Keeps the earlier seam for the last line to put back, because mine ends with this function.
    vek::WaitSeam* previous = vek::setWaitSeam(&mine);
    vek::qt::installQtWaitSeamIfNone();
    QCOMPARE(vek::waitSeam(), &mine);
    // With the slot empty, the same call must now install a seam of its own, different from mine.
    vek::setWaitSeam(nullptr);
    vek::qt::installQtWaitSeamIfNone();
    QVERIFY(vek::waitSeam() != nullptr);
    QVERIFY(vek::waitSeam() != &mine);
    {
        // The block ends the handle's life, so the window must be gone right after it while the
        // installed seam stays.
        auto window = vek::openWaitWindow("Aguarde...", "Conectando ao WebServer");
        QVERIFY(window);
        QVERIFY(openWaitWidget());
    }
    QVERIFY(!openWaitWidget());
    vek::setWaitSeam(previous);
}

QTEST_MAIN(tst_WaitWindow)
#include "tst_WaitWindow.moc"
