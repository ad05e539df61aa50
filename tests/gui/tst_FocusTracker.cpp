/*
 * Checks which child name the tracker reports while the focus moves between children, to another
 * window, to the window itself or to a child that is then deleted. Each test builds the same
 * window and attaches its own tracker, before or after the focus is set, depending on whether it
 * tests the starting value or the changes. The window must be active throughout, since a widget in
 * an inactive window does not have the focus.
 */
#include "platform/qt/dialogs/FocusTracker.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// The tracker on a window with a line edit, a button and a spin box (whose focus goes to an
// internal, Qt-named line edit).
class tst_FocusTracker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noChildFocusedGivesEmptyName();
    void followsTheFocusedChild();
    void keepsTheChildWhileAnotherWindowHasTheFocus();
    void startsFromTheCurrentFocus();
    void forgetsADestroyedChild();
    void internalPartsAnswerWithTheirWidgetsName();
    void theWindowItselfIsNoChild();

private:
    void focus(QWidget* widget);

    std::unique_ptr<QWidget> m_window;
    // Children of m_window and deleted with it. forgetsADestroyedChild() deletes m_pedido earlier
    // and clears the pointer.
    QLineEdit* m_pedido = nullptr;
    QPushButton* m_button = nullptr;
    QSpinBox* m_spin = nullptr;
};

void tst_FocusTracker::init()
{
    m_window = std::make_unique<QWidget>();
    // The window has a name too, so a tracker that wrongly answered with the window would show up
    // as FormPrincipal instead of an empty string.
    m_window->setObjectName(QStringLiteral("FormPrincipal"));
    auto* layout = new QVBoxLayout(m_window.get());
    m_pedido = new QLineEdit(m_window.get());
    m_pedido->setObjectName(QStringLiteral("EPedido"));
    m_button = new QPushButton(QStringLiteral("Adicionar"), m_window.get());
    m_button->setObjectName(QStringLiteral("BtAdicionar"));
    m_spin = new QSpinBox(m_window.get());
    m_spin->setObjectName(QStringLiteral("SQuantidade"));
    layout->addWidget(m_pedido);
    layout->addWidget(m_button);
    layout->addWidget(m_spin);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_FocusTracker::cleanup()
{
    m_window.reset();
}

// Activates the widget's window first, because hasFocus() stays false in an inactive one, and then
// waits, since activation may arrive later.
void tst_FocusTracker::focus(QWidget* widget)
{
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(widget->hasFocus());
}

void tst_FocusTracker::noChildFocusedGivesEmptyName()
{
    // Activating the window may already have given a child the focus, so it is cleared before the
    // tracker looks.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    vek::qt::FocusTracker tracker(m_window.get());
    QCOMPARE(tracker.lastFocusedName(), QString());
    QCOMPARE(tracker.lastFocused(), nullptr);
}

void tst_FocusTracker::followsTheFocusedChild()
{
    auto* tracker = new vek::qt::FocusTracker(m_window.get());
    focus(m_pedido);
    QCOMPARE(tracker->lastFocusedName(), QStringLiteral("EPedido"));
    // Moves on by a real Tab and not by setFocus(), so the tracker is also tested on the change a
    // user makes.
    QTest::keyClick(m_pedido, Qt::Key_Tab);
    QTRY_VERIFY(m_button->hasFocus());
    QCOMPARE(tracker->lastFocusedName(), QStringLiteral("BtAdicionar"));
}

void tst_FocusTracker::keepsTheChildWhileAnotherWindowHasTheFocus()
{
    auto* tracker = new vek::qt::FocusTracker(m_window.get());
    focus(m_pedido);

    // A dialog owned by the window, as a message box or the preview is.
    QDialog dialog(m_window.get());
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("OkButton"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    focus(ok);
    QCOMPARE(tracker->lastFocusedName(), QStringLiteral("EPedido"));

    // Focus leaving the application altogether keeps it too.
    ok->clearFocus();
    QCOMPARE(tracker->lastFocusedName(), QStringLiteral("EPedido"));
}

void tst_FocusTracker::startsFromTheCurrentFocus()
{
    // The focus is set before the tracker exists, so no change is left for it to observe and it
    // has to read the present state.
    focus(m_button);
    vek::qt::FocusTracker tracker(m_window.get());
    QCOMPARE(tracker.lastFocusedName(), QStringLiteral("BtAdicionar"));
}

void tst_FocusTracker::forgetsADestroyedChild()
{
    auto* tracker = new vek::qt::FocusTracker(m_window.get());
    focus(m_pedido);
    // A deleted widget removes itself from its parent, so the window will not delete it a second
    // time.
    delete m_pedido;
    m_pedido = nullptr;
    QCOMPARE(tracker->lastFocused(), nullptr);
    // Asks only that the old name is gone, not which name takes its place.
    QVERIFY(tracker->lastFocusedName() != QStringLiteral("EPedido"));
}

void tst_FocusTracker::internalPartsAnswerWithTheirWidgetsName()
{
    auto* tracker = new vek::qt::FocusTracker(m_window.get());
    focus(m_spin);
    // Any child will do here; what counts is that the reported name is the one given to the spin
    // box.
    QVERIFY(tracker->lastFocused() != nullptr);
    QCOMPARE(tracker->lastFocusedName(), QStringLiteral("SQuantidade"));
}

void tst_FocusTracker::theWindowItselfIsNoChild()
{
    auto* tracker = new vek::qt::FocusTracker(m_window.get());
    focus(m_pedido);
    m_window->setFocusPolicy(Qt::StrongFocus);
    focus(m_window.get());
    // Unlike a move to another window, which keeps the last child, focus on the window itself
    // clears it.
    QCOMPARE(tracker->lastFocusedName(), QString());
}

QTEST_MAIN(tst_FocusTracker)
#include "tst_FocusTracker.moc"
