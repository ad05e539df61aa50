// The demo host's main window as a person meets it: the module's category and caption read
// whole in the menu, and picking the entry opens the screen in the work area.

#include "ModalBoxCatcher.h"

#include "host/HostMainWindow.h"
#include "host/PluginLibrary.h"

#include <QAction>
#include <QMenu>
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

private:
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
    QCOMPARE(bar->actions().size(), 1);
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
    window.menuBar()->actions().first()->menu()->actions().first()->trigger();
    const QList<QWidget*> screens =
        window.workArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(screens.size(), 1);
    QPointer<QWidget> screen = screens.first();
    QCOMPARE(screen->windowTitle(), QString::fromUtf8("Relatório de Entregas"));
    QVERIFY(screen->findChild<QWidget*>(QStringLiteral("Grupo1"))->isVisible());
    window.closeScreens();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(screen.isNull());
    QVERIFY(boxes.texts.isEmpty());
}

QTEST_MAIN(tst_HostMainWindow)
#include "tst_HostMainWindow.moc"
