// The demo host's main window as a person meets it: the module's category and caption read
// whole in the menu, picking the entry opens the screen in a window of the work area, a second
// opening leaves the first in sight, and the Window menu lists the screens by caption and
// brings the chosen one to the front.

#include "ModalBoxCatcher.h"

#include "host/HostMainWindow.h"
#include "host/PluginLibrary.h"
#include "host/QtTranslations.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <memory>

class tst_HostMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void categoryAndCaptionReadWhole();
    void menuEntryOpensTheScreen();
    void furtherOpeningsLeaveTheEarlierInSight();
    void windowMenuListsTheScreensByCaption();
    void closingAWindowClosesItsScreen_data();
    void closingAWindowClosesItsScreen();
    void everyMenuTextIsPortuguese();

private:
    /// Picks the module's entry in its menu, as a user does: the menu opened from the bar, the
    /// entry clicked.
    void openFromMenu(vek::HostMainWindow& window);
    /// The Window menu opened from the bar: its entries' texts.
    QStringList windowMenuEntries(vek::HostMainWindow& window);

    std::unique_ptr<vek::PluginLibrary> m_plugin;
};

void tst_HostMainWindow::initTestCase()
{
    m_plugin = std::make_unique<vek::PluginLibrary>(qgetenv("VEK_SARVEL").toStdString());
}

void tst_HostMainWindow::categoryAndCaptionReadWhole()
{
    vek::HostOptions options;
    options.database = qgetenv("VEK_TEST_DATABASE").toStdString();
    vek::HostMainWindow window(*m_plugin, options);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A menu bar item with an icon shows the icon alone: the category must be text, and its
    // item wide enough for all of it.
    QMenuBar* bar = window.menuBar();
    QCOMPARE(bar->actions().size(), 2);
    QCOMPARE(bar->actions().at(1)->text(), QStringLiteral("&Janela"));
    QAction* categoryItem = bar->actions().first();
    QCOMPARE(categoryItem->text(), QString::fromUtf8("Relatórios"));
    QVERIFY(categoryItem->icon().isNull());
    QVERIFY(bar->actionGeometry(categoryItem).width() >
            bar->fontMetrics().horizontalAdvance(categoryItem->text()));

    QMenu* menu = categoryItem->menu();
    QVERIFY(menu);
    menu->popup(bar->mapToGlobal(bar->actionGeometry(categoryItem).bottomLeft()));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QCOMPARE(menu->actions().size(), 1);
    QAction* entry = menu->actions().first();
    QCOMPARE(entry->text(), QString::fromUtf8("Relatório de Entregas"));
    // The caption, whole, beside the room for the icon.
    QVERIFY(menu->actionGeometry(entry).width() >
            menu->fontMetrics().horizontalAdvance(entry->text()));
    menu->hide();
}

void tst_HostMainWindow::menuEntryOpensTheScreen()
{
    vek::test::ModalBoxCatcher boxes;
    vek::HostOptions options;
    options.database = qgetenv("VEK_TEST_DATABASE").toStdString();
    options.token = 5;
    vek::HostMainWindow window(*m_plugin, options);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openFromMenu(window);
    const QList<QWidget*> screens = window.screens();
    QCOMPARE(screens.size(), 1);
    QPointer<QWidget> screen = screens.first();
    QCOMPARE(screen->windowTitle(), QString::fromUtf8("Relatório de Entregas"));
    QVERIFY(screen->findChild<QWidget*>(QStringLiteral("Grupo1"))->isVisible());
    window.closeScreens();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(screen.isNull());
    QVERIFY(boxes.texts.isEmpty());
}

void tst_HostMainWindow::openFromMenu(vek::HostMainWindow& window)
{
    QMenuBar* bar = window.menuBar();
    QAction* categoryItem = bar->actions().first();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(categoryItem).center());
    QMenu* menu = categoryItem->menu();
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
    QTRY_VERIFY(!menu->isVisible());
}

QStringList tst_HostMainWindow::windowMenuEntries(vek::HostMainWindow& window)
{
    QMenuBar* bar = window.menuBar();
    QAction* item = window.windowMenu()->menuAction();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
    if (!QTest::qWaitFor([&] { return window.windowMenu()->isVisible(); }))
        return {QStringLiteral("the Window menu did not open")};
    QStringList texts;
    for (QAction* entry : window.windowMenu()->actions())
        texts.append(entry->text() + (entry->isChecked() ? QStringLiteral(" *") : QString()));
    return texts;
}

// A second and a third opening each sit lower and further right by a title bar: the title bars
// of the earlier windows show whole, where a click reaches them; a window closed in between
// leaves its place to the next opening.
void tst_HostMainWindow::furtherOpeningsLeaveTheEarlierInSight()
{
    vek::test::ModalBoxCatcher boxes;
    vek::HostOptions options;
    options.database = qgetenv("VEK_TEST_DATABASE").toStdString();
    vek::HostMainWindow window(*m_plugin, options);
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 3; ++i)
        openFromMenu(window);
    const QList<QMdiSubWindow*> windows = window.workArea()->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(windows.size(), 3);
    QCOMPARE(window.screens().size(), 3);
    const int step = windows[1]->y() - windows[0]->y();
    const int titleBar = windows[0]->widget()->mapTo(windows[0], QPoint(0, 0)).y();
    QVERIFY2(step >= titleBar && titleBar > 0, qPrintable(QStringLiteral("%1 %2").arg(step).arg(titleBar)));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(windows[i]->pos(), QPoint(i * step, i * step));
        // Each screen keeps the size it is designed for.
        QCOMPARE(window.screens()[i]->size(), QSize(800, 544));
    }
    // What is at the middle of each earlier title bar is that window, not a later one.
    QWidget* viewport = window.workArea()->viewport();
    for (int i = 0; i < 2; ++i) {
        const QPoint title = windows[i]->pos() + QPoint(windows[i]->width() / 2, titleBar / 2);
        QWidget* there = viewport->childAt(title);
        QVERIFY(there);
        QCOMPARE(there == windows[i] ? windows[i] : there->parentWidget(), windows[i]);
    }
    // A click on the first one's title bar brings it to the front.
    QTest::mouseClick(windows[0], Qt::LeftButton, {}, QPoint(windows[0]->width() / 2, titleBar / 2));
    QTRY_COMPARE(window.workArea()->activeSubWindow(), windows[0]);

    QPointer<QMdiSubWindow> second = windows[1];
    second->close();
    QTRY_VERIFY(second.isNull());
    openFromMenu(window);
    const QList<QMdiSubWindow*> now = window.workArea()->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(now.size(), 3);
    QCOMPARE(now.last()->pos(), QPoint(step, step));
    window.closeScreens();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(window.screens().isEmpty());
    QVERIFY(boxes.texts.isEmpty());
}

// --caption names each screen's window and its entry in the Window menu; picking an entry
// brings that screen to the front with the keyboard in it.
void tst_HostMainWindow::windowMenuListsTheScreensByCaption()
{
    vek::test::ModalBoxCatcher boxes;
    vek::HostOptions options;
    options.database = qgetenv("VEK_TEST_DATABASE").toStdString();
    options.caption = "Entregas da manh\xE3";
    vek::HostMainWindow window(*m_plugin, options);
    window.resize(1200, 900);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(windowMenuEntries(window), QStringList{QStringLiteral("(nenhuma tela aberta)")});
    window.windowMenu()->hide();
    openFromMenu(window);
    openFromMenu(window);
    const QString caption = QString::fromUtf8("Entregas da manhã");
    const QList<QMdiSubWindow*> windows = window.workArea()->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(windows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(windows[i]->windowTitle(), caption);
        QCOMPARE(window.screens()[i]->windowTitle(), caption);
    }
    QCOMPARE(windowMenuEntries(window),
             (QStringList{QStringLiteral("&1 ") + caption, QStringLiteral("&2 ") + caption + QStringLiteral(" *")}));
    QMenu* menu = window.windowMenu();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
    QTRY_COMPARE(window.workArea()->activeSubWindow(), windows[0]);
    // In front: the place where both windows lie is the first one's now.
    QWidget* viewport = window.workArea()->viewport();
    const QPoint overlap = windows[1]->geometry().center();
    QWidget* there = viewport->childAt(overlap);
    QVERIFY(there && (there == windows[0] || windows[0]->isAncestorOf(there)));
    QTRY_VERIFY(window.screens()[0]->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(windowMenuEntries(window),
             (QStringList{QStringLiteral("&1 ") + caption + QStringLiteral(" *"), QStringLiteral("&2 ") + caption}));
    window.windowMenu()->hide();
    window.closeScreens();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(window.screens().isEmpty());
    QVERIFY(boxes.texts.isEmpty());
}

void tst_HostMainWindow::closingAWindowClosesItsScreen_data()
{
    QTest::addColumn<bool>("byTheScreen"); // the screen closes, else its window
    QTest::newRow("WindowClosed") << false;
    QTest::newRow("ScreenClosed") << true;
}

// Either way the screen and its window go together, and the other screen stays.
void tst_HostMainWindow::closingAWindowClosesItsScreen()
{
    QFETCH(bool, byTheScreen);
    vek::test::ModalBoxCatcher boxes;
    vek::HostOptions options;
    options.database = qgetenv("VEK_TEST_DATABASE").toStdString();
    vek::HostMainWindow window(*m_plugin, options);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openFromMenu(window);
    openFromMenu(window);
    QPointer<QMdiSubWindow> first = window.workArea()->subWindowList(QMdiArea::CreationOrder).first();
    QPointer<QWidget> screen = window.screens().first();
    if (byTheScreen)
        screen->close();
    else
        first->close();
    QTRY_VERIFY(screen.isNull());
    QTRY_VERIFY(first.isNull());
    QCOMPARE(window.screens().size(), 1);
    QCOMPARE(window.workArea()->subWindowList().size(), 1);
    window.closeScreens();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(window.screens().isEmpty());
    QVERIFY(boxes.texts.isEmpty());
}

// Every text of the host's menus as the user reads them, with Qt's translations for Brazilian
// Portuguese loaded as vek-host loads them: the bar, the module's menu, the Janela menu with no
// screen and with one, and the system menu of a screen's window. Runs last: it leaves the
// translations installed.
void tst_HostMainWindow::everyMenuTextIsPortuguese()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QVERIFY2(vek::installQtTranslations(), "Qt's translations for pt_BR (qt6-translations-l10n)");
    vek::test::ModalBoxCatcher boxes;
    vek::HostOptions options;
    options.database = qgetenv("VEK_TEST_DATABASE").toStdString();
    vek::HostMainWindow window(*m_plugin, options);
    window.resize(1200, 900);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto texts = [](const QList<QAction*>& actions) {
        QStringList all;
        for (QAction* action : actions)
            if (!action->isSeparator())
                all.append(action->text());
        return all;
    };
    QCOMPARE(texts(window.menuBar()->actions()),
             (QStringList{QString::fromUtf8("Relatórios"), QStringLiteral("&Janela")}));
    QCOMPARE(texts(window.menuBar()->actions().first()->menu()->actions()),
             QStringList{QString::fromUtf8("Relatório de Entregas")});
    QCOMPARE(windowMenuEntries(window), QStringList{QStringLiteral("(nenhuma tela aberta)")});
    window.windowMenu()->hide();
    openFromMenu(window);
    QCOMPARE(windowMenuEntries(window),
             QStringList{QString::fromUtf8("&1 Relatório de Entregas *")});
    window.windowMenu()->hide();
    QMdiSubWindow* screenWindow = window.workArea()->subWindowList().first();
    QMenu* system = screenWindow->systemMenu();
    QVERIFY(system);
    QCOMPARE(texts(system->actions()),
             (QStringList{QStringLiteral("&Restaurar"), QStringLiteral("&Mover"),
                          QStringLiteral("&Tamanho"), QStringLiteral("Mi&nimizar"),
                          QStringLiteral("Ma&ximizar"), QString::fromUtf8("Sempre &visível"),
                          QStringLiteral("Fe&char")}));
    window.closeScreens();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(window.screens().isEmpty());
    QVERIFY(boxes.texts.isEmpty());
}

QTEST_MAIN(tst_HostMainWindow)
#include "tst_HostMainWindow.moc"
