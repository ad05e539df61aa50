// The deliveries screen as CallProc opens it, in-process: the module's code linked into a host
// that exports SetLibOpen and ResetLibOpen, with the message boxes recorded.

#include "support/FormPrincipalLayout.h"
#include "support/HostWindows.h"
#include "support/RecordingMessageSeam.h"

#include "plugin/USarvel.h"
#include "screens/FormPrincipal.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPointer>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using vek::TFormPrincipal;
using vek::test::closeScreen;

namespace {

// Tokens in the order the module passed them. They are globals because the C functions below have
// no test object to reach; cleanup() empties them between tests.
std::vector<int> g_opened;
std::vector<int> g_closed;
// The screen whose close is under test, and whether its database was still connected when the
// host heard of the close.
QPointer<TFormPrincipal> g_closing;
std::vector<bool> g_connectedWhenClosed;

} // namespace

extern "C" {
__attribute__((visibility("default"))) void SetLibOpen(std::int32_t token)
{
    g_opened.push_back(token);
}
__attribute__((visibility("default"))) void ResetLibOpen(std::int32_t token)
{
    g_closed.push_back(token);
    // Only a test that sets g_closing gets an entry. The QPointer turns null when the screen is
    // destroyed, so a later call does not touch freed memory.
    if (g_closing)
        g_connectedWhenClosed.push_back(g_closing->AIBVEK.connected());
}
}

// Each test function, and each row of a data-driven one, starts with fresh hosts, an empty box
// recorder and empty token lists, so exact counts can be compared.
class tst_CallProcScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layoutAfterCallProc_data();
    void layoutAfterCallProc();
    void screenAfterCallProc();
    void panelCentredByScreenWidth_data();
    void panelCentredByScreenWidth();
    void gridTitlesStyled();
    void tabOrder();
    void nullTexts();
    void failingConnect();
    void closeDisconnectsTellsHostAndFrees();
    void hostClosingItsWindowClosesScreen();

private:
    QWidget* openHost(int width, int height = 600) { return m_hosts.open(width, height); }
    TFormPrincipal* openScreen(QWidget* host, std::int32_t token, const char* database,
                               const char* caption = "Entregas", const char* user = "SYSDBA",
                               const char* password = "");

    // Made anew by init() before each test, so requests counts the boxes of that test alone.
    std::unique_ptr<vek::test::RecordingMessageSeam> m_boxes;
    vek::test::HostWindows m_hosts;
    QByteArray m_database;
};

TFormPrincipal* tst_CallProcScreen::openScreen(QWidget* host, std::int32_t token,
                                               const char* database, const char* caption,
                                               const char* user, const char* password)
{
    // A host may already hold a screen, as in nullTexts(), where a plain search by type could
    // return the older one. The opening is therefore handed over as a callable together with the
    // host.
    return vek::test::openedChild<TFormPrincipal>(host, [&] {
        CallProc(caption, static_cast<std::uintptr_t>(host->winId()), token, 0, database, user,
                 password, nullptr);
    });
}

void tst_CallProcScreen::initTestCase()
{
    m_database = qgetenv("VEK_TEST_DATABASE");
    QVERIFY2(!m_database.isEmpty(), "VEK_TEST_DATABASE names the demo database");
}

void tst_CallProcScreen::init()
{
    m_boxes = std::make_unique<vek::test::RecordingMessageSeam>();
}

void tst_CallProcScreen::cleanup()
{
    // The hosts go while the recorder still exists, so a box shown during their destruction is
    // still caught. The token lists are emptied last, since a screen that dies here may still call
    // ResetLibOpen.
    m_hosts.clear();
    m_boxes.reset();
    g_opened.clear();
    g_closed.clear();
    g_closing.clear();
    g_connectedWhenClosed.clear();
}

void tst_CallProcScreen::layoutAfterCallProc_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    // One row per widget, named after it, so a failure names the widget. Every row opens and
    // closes a screen of its own.
    for (const vek::test::FormWidgetLayout& widget : vek::test::formPrincipalLayout()) {
        QRect geometry = widget.geometry;
        // CallProc centres the panel in the 800 pixels of the host: 400 - 359.
        if (QLatin1String(widget.name) == QLatin1String("Grupo1"))
            geometry.moveLeft(41);
        QTest::newRow(widget.name) << QString::fromLatin1(widget.name) << geometry << widget.text
                                   << widget.bold;
    }
}

void tst_CallProcScreen::layoutAfterCallProc()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, bold);

    TFormPrincipal* screen = openScreen(openHost(800), 1, m_database.constData());
    QVERIFY(screen);
    // The search is recursive, so widgets inside Grupo1 are found too. isVisible() is true only if
    // all the ancestors are visible, so each row also covers the panel and the host.
    auto* widget = screen->findChild<QWidget*>(name);
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    vek::test::checkWidgetLayout(widget, geometry, text, bold);
    closeScreen(screen);
}

void tst_CallProcScreen::screenAfterCallProc()
{
    QWidget* host = openHost(800);
    TFormPrincipal* screen =
        openScreen(host, 3, m_database.constData(), "Relat\xF3rio de Entregas", "SYSDBA", "segredo");
    QVERIFY(screen);
    QVERIFY(m_boxes->requests.empty());
    QCOMPARE(screen->parentWidget(), host);
    // A child's geometry is relative to its parent, so this means that the screen starts at 0,0
    // and fills the host.
    QCOMPARE(screen->geometry(), host->rect());
    QVERIFY(screen->isVisible());
    QVERIFY(screen->windowFlags() & Qt::FramelessWindowHint);
    // The host passes the accented letter as the single byte F3; the title must hold it as the
    // Unicode character, not as a raw byte.
    QCOMPARE(screen->windowTitle(), QString::fromUtf8("Relatório de Entregas"));
    QVERIFY(screen->Grupo1->isVisible());
    // Asked of the screen, not of the application: this gives the child chosen for the focus even
    // while the window is not active.
    QCOMPARE(screen->focusWidget(), screen->EPedido);
    QVERIFY(screen->AIBVEK.connected());
    QCOMPARE(screen->AIBVEK.databaseName(), m_database.toStdString());
    // The parameters of the form definition are gone; the host's texts are copied as they are.
    QCOMPARE(screen->AIBVEK.params(),
             (std::vector<std::string>{"user_name=SYSDBA", "password=segredo"}));
    // Exactly one call, carrying the token given to CallProc. ResetLibOpen must stay silent until
    // the screen closes.
    QCOMPARE(g_opened, std::vector<int>{3});
    QVERIFY(g_closed.empty());
    closeScreen(screen);
}

void tst_CallProcScreen::panelCentredByScreenWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    // 800 / 2 - 719 / 2 is 400 - 359 = 41, whereas (800 - 719) / 2 would give 40, so this row
    // tells the two formulas apart. For 1025 the halves are 512 and 359, which leaves 153.
    QTest::newRow("800") << 800 << 41;
    QTest::newRow("1025") << 1025 << 153;
    // Each half rounds toward zero on its own: 399 - 359, not (799 - 719) / 2.
    QTest::newRow("799") << 799 << 40;
}

void tst_CallProcScreen::panelCentredByScreenWidth()
{
    QFETCH(int, width);
    QFETCH(int, left);
    QWidget* host = openHost(width, 600);
    TFormPrincipal* screen = openScreen(host, 1, m_database.constData());
    QVERIFY(screen);
    QCOMPARE(screen->width(), width);
    // Only the left edge depends on the host's width; the top and the size stay fixed.
    QCOMPARE(screen->Grupo1->geometry(), QRect(left, 35, 719, 390));
    closeScreen(screen);
}

void tst_CallProcScreen::gridTitlesStyled()
{
    TFormPrincipal* screen = openScreen(openHost(800), 1, m_database.constData());
    QVERIFY(screen);
    vek::TDBGrid& grid = *screen->Grade1;
    QCOMPARE(grid.columnCount(), 6);
    for (int i = 0; i < grid.columnCount(); ++i) {
        // These are the values stored in the columns. The painted header is checked separately
        // below, because a stored colour does not prove that it is drawn.
        const vek::TColumnTitle& title = grid.column(i).title;
        QCOMPARE(title.color, QColor(86, 125, 176));
        QCOMPARE(title.fontColor, QColor(255, 255, 255));
        QVERIFY(title.font.bold());
        QCOMPARE(title.font.pixelSize(), 13);
    }
    // The title row as painted: steel blue behind the white text of every column.
    QHeaderView* header = grid.horizontalHeader();
    const QImage image = header->grab().toImage();
    for (int i = 0; i < grid.columnCount(); ++i) {
        int background = 0;
        int white = 0;
        // sectionPosition() counts from the start of the header's contents, so using it as an
        // image column needs an unscrolled header and one image pixel per widget pixel.
        const int left = header->sectionPosition(i);
        for (int x = left; x < left + header->sectionSize(i); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor pixel(image.pixel(x, y));
                // Only exact matches count. The blended pixels at the edges of smoothed letters
                // fall in neither group.
                background += pixel == QColor(86, 125, 176) ? 1 : 0;
                white += pixel == QColor(255, 255, 255) ? 1 : 0;
            }
        }
        const int area = header->sectionSize(i) * image.height();
        // The background must cover more than half of the section: with 100 by 20 pixels, at least
        // 1001 of the 2000. For the text a single pure white pixel is enough, since its strokes
        // are thin.
        QVERIFY2(background * 2 > area, qPrintable(grid.titleText(i)));
        QVERIFY2(white > 0, qPrintable(grid.titleText(i)));
    }
    closeScreen(screen);
}

void tst_CallProcScreen::tabOrder()
{
    QWidget* host = openHost(800);
    TFormPrincipal* screen = openScreen(host, 1, m_database.constData());
    QVERIFY(screen);
    // hasFocus() needs an active window, and activation may arrive later through the event loop,
    // hence the retrying check.
    host->activateWindow();
    QTRY_VERIFY(screen->EPedido->hasFocus());
    const QList<QWidget*> forward = {screen->RDinheiro, screen->RCheque, screen->RDuplicata,
                                     screen->RPromissoria, screen->Grade1};
    // Each Tab goes to whichever widget has the focus at that moment, so the walk follows the real
    // order and stops at the first widget out of place.
    for (QWidget* next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Back out of the empty grid, and from the order field back round to the grid.
    QTest::keyClick(screen->Grade1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), screen->RPromissoria);
    screen->EPedido->setFocus();
    QTRY_VERIFY(screen->EPedido->hasFocus());
    QTest::keyClick(screen->EPedido, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), screen->Grade1);
    closeScreen(screen);
}

void tst_CallProcScreen::nullTexts()
{
    QWidget* host = openHost(800);
    TFormPrincipal* screen = openScreen(host, 4, m_database.constData(), nullptr, nullptr, nullptr);
    QVERIFY(screen);
    // A null text becomes an empty value, but its parameter is still present.
    QCOMPARE(screen->AIBVEK.params(), (std::vector<std::string>{"user_name=", "password="}));
    QCOMPARE(screen->windowTitle(), QString());
    // The embedded engine takes a host that passes no user at all.
    QVERIFY(m_boxes->requests.empty());
    QVERIFY(screen->Grupo1->isVisible());

    // A null database name, too, is empty text: the connect fails and says so.
    TFormPrincipal* unnamed = openScreen(host, 8, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(unnamed);
    QCOMPARE(unnamed->AIBVEK.databaseName(), std::string());
    // The first screen showed no box, so this one comes from the second opening. That screen is
    // still created and has to be closed like the other.
    QCOMPARE(m_boxes->requests.size(), std::size_t{1});
    closeScreen(unnamed);
    closeScreen(screen);
}

void tst_CallProcScreen::failingConnect()
{
    QWidget* host = openHost(800);
    // The process number keeps runs at the same time from sharing a name. The array is a named
    // local, so the pointer taken from it stays valid during the call.
    const QByteArray missing = QFile::encodeName(QDir::temp().filePath(
        QStringLiteral("vek-missing-%1.fdb").arg(QCoreApplication::applicationPid())));
    TFormPrincipal* screen = openScreen(host, 6, missing.constData());
    QVERIFY2(screen, "the screen stays after the failure");
    QCOMPARE(m_boxes->requests.size(), std::size_t{1});
    const vek::MessageRequest& box = m_boxes->requests.front();
    QVERIFY(box.kind == vek::MessageKind::Information);
    QCOMPARE(box.text, std::string("M\xF3" "dulo iniciando com recursos limitados."));
    QCOMPARE(box.buttons, int(vek::ButtonOk));
    QVERIFY(screen->isVisible());
    // The panel stays hidden when the connect fails, although the screen around it is visible.
    QVERIFY(!screen->Grupo1->isVisible());
    QCOMPARE(screen->Grupo1->x(), 10); // the steps after the connect did not run
    QVERIFY(!screen->AIBVEK.connected());
    // The host hears of the opening even though the connect failed, and the close below reports
    // the same token, so the two calls stay paired.
    QCOMPARE(g_opened, std::vector<int>{6});
    QVERIFY(g_closed.empty());
    closeScreen(screen);
    QCOMPARE(g_closed, std::vector<int>{6});
}

void tst_CallProcScreen::closeDisconnectsTellsHostAndFrees()
{
    QWidget* host = openHost(800);
    TFormPrincipal* screen = openScreen(host, 5, m_database.constData());
    // The database must be connected first, or finding it disconnected at the close would prove
    // nothing.
    QVERIFY(screen && screen->AIBVEK.connected());
    // Closed as a user would leave it: in an active window, the order field focused.
    host->activateWindow();
    QTRY_VERIFY(screen->EPedido->hasFocus());
    // Set just before the close, so that ResetLibOpen looks at this screen's connection.
    g_closing = screen;
    closeScreen(screen);
    QCOMPARE(g_closed, std::vector<int>{5});
    // One entry, and it is false: the screen had already disconnected when it called the host,
    // which happened once.
    QCOMPARE(g_connectedWhenClosed, std::vector<bool>{false});
    // No direct child is left, so the screen was really destroyed and not merely hidden.
    QVERIFY(host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    QVERIFY(m_boxes->requests.empty());
}

void tst_CallProcScreen::hostClosingItsWindowClosesScreen()
{
    // What a host does when its own window goes: it asks the screen in it to close.
    QWidget* host = openHost(800);
    TFormPrincipal* first = openScreen(host, 5, m_database.constData());
    // The second opening replaces the token 5 with 7 for both screens: the module reports the
    // latest one, not one per screen.
    TFormPrincipal* second = openScreen(host, 7, m_database.constData());
    QVERIFY(first && second);
    QPointer<TFormPrincipal> firstGuard(first);
    QPointer<TFormPrincipal> secondGuard(second);
    // findChildren() returns a list of its own, so closing screens does not disturb the loop. The
    // deletions wait for the deferred events sent below it.
    for (QWidget* screen : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        screen->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(firstGuard.isNull() && secondGuard.isNull());
    // Both report the newest token.
    QCOMPARE(g_closed, (std::vector<int>{7, 7}));
}

QTEST_MAIN(tst_CallProcScreen)
#include "tst_CallProcScreen.moc"
