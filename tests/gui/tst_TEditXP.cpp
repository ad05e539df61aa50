/*
 * Drives a real TEditXP inside a shown window with simulated keys, mouse and focus changes, and
 * checks its colours, border, key handlers, typed input and the work done when focus leaves. A new
 * window with the edit and two plain line edits is built for every test, with focus parked on the
 * second field so that entering the edit is a deliberate step. Typing is filtered as it happens;
 * alignment, sign, decimals and the stored values are settled on exit, after the exit handler.
 * Several tests show that a message box or popup menu taking the focus does not count as leaving.
 */
#include "controls/SSFuncXP.h"

#include "platform/core/base/ExceptionHook.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/qt/dialogs/QtMessageSeam.h"
#include "support/AnsweringMessageSeam.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace vek;
using vek::test::AnsweringMessageSeam;

// QFETCH and addColumn carry these enums through QVariant, which needs them declared as metatypes,
// at global scope and with their full names.
Q_DECLARE_METATYPE(vek::TEditType)
Q_DECLARE_METATYPE(vek::TEditAlign)

namespace {

// Notes the reasons of the focus events a widget receives.
class FocusReasons : public QObject
{
public:
    std::vector<Qt::FocusReason> in;
    std::vector<Qt::FocusReason> out;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            in.push_back(static_cast<QFocusEvent*>(event)->reason());
        else if (event->type() == QEvent::FocusOut)
            out.push_back(static_cast<QFocusEvent*>(event)->reason());
        // Returning false lets the event go on to the widget, so watching does not change its
        // behaviour.
        return false;
    }
};

// Renders the widget and reads one pixel, so a test sees what was painted and not just what
// color() reports.
QColor pixel(QWidget& widget, int x, int y)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(x, y);
}

// Types text; "<" stands for the left arrow.
void type(QWidget* widget, const QString& keys)
{
    // Keys go one at a time, so a cursor step takes effect before the next character: "123<-"
    // types 123, steps back over the 3 and puts the minus before it.
    for (const QChar c : keys) {
        if (c == u'<')
            QTest::keyClick(widget, Qt::Key_Left);
        else if (c.unicode() < 0x80)
            QTest::keyClicks(widget, QString(c));
        else // Latin-1 letters: the key is the upper-case letter, as a keyboard sends it
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
}

} // namespace

class tst_TEditXP : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void colourAtCreationFollowsState();
    void coloursInEachState();
    void borderColours();
    void enterKeyDownSeesEnterBeforeFocusMoves();
    void keyDownMovingFocusThenEnterMovesOnFromThere();
    void keyDownFailureStillMovesFocusOn();
    void keyDownConsumingKey();
    void escape_data();
    void escape();
    void typedInputAndExit_data();
    void typedInputAndExit();
    void refusedCharacterReachesKeyPressAsFifteen();
    void keyPressHandlerMayChangeCharacter();
    void valuesChangeOnlyOnExit();
    void exitAssignsOncePerPaddingCharacter();
    void messageBoxFromKeyDownLeavesFieldUntouched();
    void focusMovedWhileBoxIsUpRunsExit();
    void popupRunsNeitherEnterNorExit();
    void focusFromKeyboardOrProgramSelectsAll_data();
    void focusFromKeyboardOrProgramSelectsAll();
    void boxAnsweredLeavesTextSelected();

private:
    void focusEdit();

    // Owns the window, and through Qt parenting the three fields below, which are plain observing
    // pointers.
    std::unique_ptr<QWidget> m_window;
    TEditXP* m_edit = nullptr;
    QLineEdit* m_next = nullptr;
    QLineEdit* m_last = nullptr;
    int m_enters = 0;
    int m_exits = 0;
};

// Runs before each test function and each data row. The fields are created in the order edit,
// next, last, which is also the Tab order the focus tests depend on.
void tst_TEditXP::init()
{
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_edit = new TEditXP(m_window.get());
    m_edit->setObjectName(QStringLiteral("EPedido"));
    m_next = new QLineEdit(m_window.get());
    m_last = new QLineEdit(m_window.get());
    layout->addWidget(m_edit);
    layout->addWidget(m_next);
    layout->addWidget(m_last);
    m_enters = 0;
    m_exits = 0;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The edit comes first in the Tab order, so the focus is moved away from it explicitly and
    // waited for.
    m_next->setFocus();
    m_window->activateWindow();
    QTRY_VERIFY(m_next->hasFocus());
    // The counters are attached after the focus has settled, so focus changes during start-up are
    // not counted.
    m_edit->setOnEnter([this](QObject*) { ++m_enters; });
    m_edit->setOnExit([this](QObject*) { ++m_exits; });
}

void tst_TEditXP::cleanup()
{
    // Deleting the window deletes the edit too, so settings and handlers from one test cannot
    // reach the next.
    m_window.reset();
    m_edit = nullptr;
}

// Gives the edit the focus and runs the event loop until it has arrived. The window is activated
// as well, because hasFocus() stays false in an inactive window.
void tst_TEditXP::focusEdit()
{
    m_edit->setFocus();
    m_window->activateWindow();
    QTRY_VERIFY(m_edit->hasFocus());
}

void tst_TEditXP::defaults()
{
    // The numeric values of the enumerators are pinned at compile time, so reordering them stops
    // the build.
    static_assert(etString == 0 && etInteger == 1 && etFloat == 2);
    static_assert(etAlignRight == 0 && etAlignLeft == 1 && etAlignCenter == 2 && etAlignNone == 3 &&
                  etAlignValue == 4);
    TEditXP edit;
    QCOMPARE(edit.colorOnFocus(), QColor(Qt::white));
    QCOMPARE(edit.colorOnNotFocus(), QApplication::palette().color(QPalette::ToolTipBase));
    QCOMPARE(edit.colorNotEnabled(), QApplication::palette().color(QPalette::Button));
    // An edit without focus or a window starts in the colour for the unfocused state.
    QCOMPARE(edit.color(), edit.colorOnNotFocus());
    QCOMPARE(edit.editType(), etString);
    QCOMPARE(static_cast<int>(edit.editKeyByTab()), 13);
    QCOMPARE(edit.editAlign(), etAlignNone);
    QCOMPARE(edit.editLengthAlign(), 0);
    QCOMPARE(edit.valueInteger(), 0);
    QVERIFY(edit.valueFloat() == 0);
    QCOMPARE(edit.editPrecision(), 0);
    QCOMPARE(edit.firstCharUpper(), false);
    QCOMPARE(edit.mouseOver(), false);
    QCOMPARE(edit.property("editLengthAlign").toInt(), 0);
}

void tst_TEditXP::colourAtCreationFollowsState()
{
    // Colours are plain values until the window is created; then the state picks one.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit(&window)); // takes the first focus
    auto* edit = new TEditXP(&window);
    layout->addWidget(edit);
    const QColor before = edit->color();
    edit->setColorOnNotFocus(QColor(10, 20, 30));
    QCOMPARE(edit->color(), before);
    // Showing the window creates it and applies the state. The line edit added first holds the
    // focus, so the edit takes its unfocused colour.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(edit->color(), QColor(10, 20, 30));

    QWidget disabledWindow;
    auto* disabled = new TEditXP(&disabledWindow);
    // Disabled before its window exists, the edit must come up in the disabled colour straight
    // away.
    disabled->setEnabled(false);
    disabled->setColorNotEnabled(QColor(40, 50, 60));
    disabledWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&disabledWindow));
    QCOMPARE(disabled->color(), QColor(40, 50, 60));
}

void tst_TEditXP::coloursInEachState()
{
    const QColor onFocus(250, 250, 200);
    const QColor notFocus(200, 220, 255);
    const QColor notEnabled(180, 180, 180);
    m_edit->setColorOnFocus(onFocus);
    m_edit->setColorOnNotFocus(notFocus);
    m_edit->setColorNotEnabled(notEnabled);
    // The sample point lies inside the two-pixel border and far from the cursor of the empty
    // field, so it shows plain background.
    const int x = m_edit->width() - 6;
    const int y = m_edit->height() / 2;

    QColor atEnter;
    // The handler records the colour at the moment it runs, which shows the order: enter handler
    // first, colour change second.
    m_edit->setOnEnter([&](QObject*) { atEnter = m_edit->color(); });
    focusEdit();
    QVERIFY(atEnter != onFocus); // raised before the colour changes
    QCOMPARE(m_edit->color(), onFocus);
    QCOMPARE(m_edit->palette().color(QPalette::Base), onFocus);
    QCOMPARE(pixel(*m_edit, x, y), onFocus);

    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTRY_VERIFY(m_next->hasFocus());
    QCOMPARE(m_edit->color(), notFocus);
    QCOMPARE(pixel(*m_edit, x, y), notFocus);

    // Disabling overrides the focus colours. After enabling, the unfocused colour returns, since
    // the focus is still on the next field.
    m_edit->setEnabled(false);
    QCOMPARE(m_edit->color(), notEnabled);
    QCOMPARE(pixel(*m_edit, x, y), notEnabled);
    m_edit->setEnabled(true);
    QCOMPARE(m_edit->color(), notFocus);
    QCOMPARE(pixel(*m_edit, x, y), notFocus);
}

void tst_TEditXP::borderColours()
{
    const QColor grey(128, 128, 128);
    const QColor blue(0, 56, 115);
    // The current colour is set along with the unfocused one, giving a background that differs
    // from both border colours, so the inner ring can be told apart.
    m_edit->setColorOnNotFocus(QColor(200, 220, 255));
    m_edit->setColor(QColor(200, 220, 255));
    const int right = m_edit->width() - 1;
    const int bottom = m_edit->height() - 1;
    const int middleX = m_edit->width() / 2;
    const int middleY = m_edit->height() / 2;

    // Probes the outermost ring of pixels and the ring one pixel further in, at two opposite
    // corners and the middle of the four sides. In a field 100 wide and 20 high the outer points
    // include (0,0), (99,19) and (50,0), the inner ones (1,1), (98,18) and (50,1). An idle field
    // has a grey outer ring and background inside it; a highlighted one has both rings blue.
    auto checkBorder = [&](const QColor& outer, const QColor& inner) {
        const QImage image = m_edit->grab().toImage();
        for (const QPoint p : {QPoint(0, 0), QPoint(right, bottom), QPoint(middleX, 0),
                               QPoint(0, middleY), QPoint(right, middleY), QPoint(middleX, bottom)})
            QCOMPARE(image.pixelColor(p), outer);
        for (const QPoint p :
             {QPoint(1, 1), QPoint(right - 1, bottom - 1), QPoint(middleX, 1), QPoint(1, middleY),
              QPoint(right - 1, middleY), QPoint(middleX, bottom - 1)})
            QCOMPARE(image.pixelColor(p), inner);
    };

    checkBorder(grey, m_edit->color());

    // The hover events are sent directly to the widget, so no pointer has to move, and sendEvent
    // returns after they are handled.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), m_edit->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(m_edit, &enter);
    QVERIFY(m_edit->mouseOver());
    checkBorder(blue, blue);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_edit, &leave);
    QVERIFY(!m_edit->mouseOver());
    checkBorder(grey, m_edit->color());

    // Focus alone gives the same blue border, with mouseOver() false since the leave event.
    focusEdit();
    checkBorder(blue, blue);
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTRY_VERIFY(m_next->hasFocus());
    checkBorder(grey, m_edit->color());
}

void tst_TEditXP::enterKeyDownSeesEnterBeforeFocusMoves()
{
    std::vector<TKey> keysDown;
    bool focusedAtKeyDown = false;
    std::vector<char> keysPressed;
    // The handler notes whether the edit still has the focus; the last key sent before the check
    // is Return, so the flag describes that key.
    m_edit->setOnKeyDown([&](QObject* sender, TKey& key, TShiftState) {
        QCOMPARE(sender, m_edit);
        keysDown.push_back(key);
        focusedAtKeyDown = m_edit->hasFocus();
    });
    m_edit->setOnKeyPress([&](QObject*, char& key) { keysPressed.push_back(key); });
    focusEdit();
    QTest::keyClicks(m_edit, QStringLiteral("7"));
    QTest::keyClick(m_edit, Qt::Key_Return);

    QCOMPARE(keysDown, (std::vector<TKey>{'7', VK_RETURN}));
    QVERIFY(focusedAtKeyDown);
    // Return shows up among the keys down but not among the characters, so moving on with Enter
    // passes nothing to the key press handler.
    QCOMPARE(keysPressed, std::vector<char>{'7'});
    QTRY_VERIFY(m_next->hasFocus());
    QCOMPARE(m_edit->text(), QStringLiteral("7"));
    QCOMPARE(m_exits, 1);

    // The keypad's Enter is the same key.
    focusEdit();
    QTest::keyClick(m_edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(keysDown.back(), VK_RETURN);
    QTRY_VERIFY(m_next->hasFocus());
}

void tst_TEditXP::keyDownMovingFocusThenEnterMovesOnFromThere()
{
    // The screen's look-up moves the focus to the next group on Enter; the same Enter then
    // carries it one control further.
    m_edit->setOnKeyDown([&](QObject*, TKey& key, TShiftState) {
        if (key == VK_RETURN)
            m_next->setFocus();
    });
    focusEdit();
    QTest::keyClick(m_edit, Qt::Key_Return);
    // The handler takes the focus from the edit to m_next, and the key's own move then starts from
    // the focused widget, ending on m_last.
    QTRY_VERIFY(m_last->hasFocus());
    // Two moves happen, but just the first one leaves the edit, so its exit runs once.
    QCOMPARE(m_exits, 1);
}

void tst_TEditXP::keyDownFailureStillMovesFocusOn()
{
    std::vector<std::string> failures;
    const int token =
        installExceptionHandler([&](const std::string& sender, const Exception& failure) {
            failures.push_back(sender + ": " + failure.what());
        });
    m_edit->setOnKeyDown([](QObject*, TKey& key, TShiftState) {
        if (key == VK_RETURN)
            throw EConvertError("'' is not a valid integer value");
    });
    focusEdit();
    QTest::keyClick(m_edit, Qt::Key_Return);
    // The handler is removed before the comparison because a failing QCOMPARE returns at once,
    // which would leave it installed with a reference to the destroyed vector.
    removeExceptionHandler(token);
    // The sender part of the report is the object name given to the edit in init().
    QCOMPARE(failures, std::vector<std::string>{"EPedido: '' is not a valid integer value"});
    QTRY_VERIFY(m_next->hasFocus());
}

void tst_TEditXP::keyDownConsumingKey()
{
    m_edit->setOnKeyDown([](QObject*, TKey& key, TShiftState shift) {
        // Setting the key to 0 marks it as handled. A shift state of 0 means no modifier is held,
        // so just the plain 5 is caught.
        if (key == VK_LEFT || (key == '5' && shift == 0))
            key = 0;
    });
    focusEdit();
    QTest::keyClicks(m_edit, QStringLiteral("12"));
    QTest::keyClick(m_edit, Qt::Key_Left); // consumed: the cursor stays at the end
    QTest::keyClicks(m_edit, QStringLiteral("3"));
    // Had the cursor moved left, the 3 would have landed between the digits and given 132.
    QCOMPARE(m_edit->text(), QStringLiteral("123"));
    // As on the platform, the character of a consumed key is still typed.
    QTest::keyClicks(m_edit, QStringLiteral("5"));
    QCOMPARE(m_edit->text(), QStringLiteral("1235"));
}

void tst_TEditXP::escape_data()
{
    QTest::addColumn<TEditType>("editType");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keyPressed");

    // The two outcomes are independent. Read-only decides whether the text is cleared, and the
    // edit type decides what the key press handler receives: 27, the Escape character, for
    // strings, or 15, the mark of a refused character, for numbers.
    QTest::newRow("StringCleared") << etString << false << QStringLiteral("abc") << 27;
    QTest::newRow("StringReadOnlyKept") << etString << true << QStringLiteral("abc") << 27;
    QTest::newRow("IntegerClearedAndRefused") << etInteger << false << QStringLiteral("12") << 15;
    QTest::newRow("FloatReadOnlyKeptAndRefused") << etFloat << true << QStringLiteral("1,5") << 15;
}

void tst_TEditXP::escape()
{
    QFETCH(TEditType, editType);
    QFETCH(bool, readOnly);
    QFETCH(QString, text);
    QFETCH(int, keyPressed);
    std::vector<int> pressed;
    m_edit->setOnKeyPress([&](QObject*, char& key) { pressed.push_back(key); });
    m_edit->setEditType(editType);
    m_edit->setReadOnly(readOnly);
    focusEdit();
    m_edit->setText(text);
    QTest::keyClick(m_edit, Qt::Key_Escape);
    // The edit keeps the focus whichever row runs; Escape affects the text and the reported
    // character, not the position in the form.
    QCOMPARE(m_edit->text(), readOnly ? text : QString());
    QCOMPARE(pressed, std::vector<int>{keyPressed});
    QVERIFY(m_edit->hasFocus());
}

// The typed column is the text while the edit still has the focus, and afterExit is what leaving
// makes of it, so a row separates the filtering of keys from the exit work.
void tst_TEditXP::typedInputAndExit_data()
{
    QTest::addColumn<TEditType>("editType");
    QTest::addColumn<TEditAlign>("editAlign");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("precision");
    QTest::addColumn<bool>("firstCharUpper");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("afterExit");
    QTest::addColumn<int>("valueInteger");
    QTest::addColumn<double>("valueFloat");

    const QString brazil = QStringLiteral("pt_BR");
    const QString us = QStringLiteral("en_US");
    // A minus is accepted at any cursor position and moved to the front on exit, so 123- becomes
    // -123.
    QTest::newRow("IntegerMinusAfterDigits")
        << etInteger << etAlignNone << 0 << 0 << false << brazil << QStringLiteral("123-")
        << QStringLiteral("123-") << QStringLiteral("-123") << -123 << 0.0;
    QTest::newRow("IntegerMinusBetweenDigits")
        << etInteger << etAlignNone << 0 << 0 << false << brazil << QStringLiteral("123<-")
        << QStringLiteral("12-3") << QStringLiteral("-123") << -123 << 0.0;
    // The first minus goes in and the second is refused, leaving 1-23, which exit turns into -123.
    QTest::newRow("IntegerSecondMinusRefused")
        << etInteger << etAlignNone << 0 << 0 << false << us << QStringLiteral("1-2-3")
        << QStringLiteral("1-23") << QStringLiteral("-123") << -123 << 0.0;
    QTest::newRow("IntegerRefusesLettersBlanksSeparators")
        << etInteger << etAlignNone << 0 << 0 << false << brazil << QStringLiteral("4a ,.2&")
        << QStringLiteral("42") << QStringLiteral("42") << 42 << 0.0;
    // Integers are padded on the left with blanks: 42 has two characters, so three blanks bring it
    // to five.
    QTest::newRow("IntegerPaddedToFive")
        << etInteger << etAlignValue << 5 << 0 << false << brazil << QStringLiteral("42")
        << QStringLiteral("42") << QStringLiteral("   42") << 42 << 0.0;
    // The # passes the key filter but the text is no number, so exit leaves it alone and the value
    // stays 0.
    QTest::newRow("IntegerHashDoesNotConvert")
        << etInteger << etAlignNone << 0 << 0 << false << brazil << QStringLiteral("4#2")
        << QStringLiteral("4#2") << QStringLiteral("4#2") << 0 << 0.0;
    // Either separator key types the one of the locale. With a precision of 2 the third decimal
    // goes, and the stored value follows the shown text: 12.34, not 12.345.
    QTest::newRow("FloatPointTypesCommaUnderBrazil")
        << etFloat << etAlignNone << 0 << 2 << false << brazil << QStringLiteral("12.345")
        << QStringLiteral("12,345") << QStringLiteral("12,34") << 0 << 12.34;
    QTest::newRow("FloatCommaTypesPointUnderUs")
        << etFloat << etAlignNone << 0 << 2 << false << us << QStringLiteral("12,345")
        << QStringLiteral("12.345") << QStringLiteral("12.34") << 0 << 12.34;
    // A second separator is refused, whichever key is used. A precision of 0 leaves the decimals
    // as typed instead of rounding to a whole number.
    QTest::newRow("FloatOneSeparatorOnly")
        << etFloat << etAlignNone << 0 << 0 << false << brazil << QStringLiteral("1,2.3,")
        << QStringLiteral("1,23") << QStringLiteral("1,23") << 0 << 1.23;
    QTest::newRow("FloatWholeGetsDecimals")
        << etFloat << etAlignNone << 0 << 2 << false << us << QStringLiteral("12")
        << QStringLiteral("12") << QStringLiteral("12.00") << 0 << 12.0;
    // The decimals are completed before the padding: 1,5 becomes 1,50 with four characters, then
    // three zeros bring it to seven. Floats are filled with zeros where integers get blanks.
    QTest::newRow("FloatPaddedToSeven")
        << etFloat << etAlignValue << 7 << 2 << false << brazil << QStringLiteral("1,5")
        << QStringLiteral("1,5") << QStringLiteral("0001,50") << 0 << 1.5;
    QTest::newRow("FloatMinusMoves")
        << etFloat << etAlignNone << 0 << 1 << false << brazil << QStringLiteral("25<<-")
        << QStringLiteral("-25") << QStringLiteral("-25,0") << 0 << -25.0;
    // The capital depends on the position, not on the order of typing: after two steps left the x
    // goes in behind the A and stays small.
    QTest::newRow("StringFirstCharUpper")
        << etString << etAlignNone << 0 << 0 << true << brazil << QStringLiteral("abc<<x")
        << QStringLiteral("Axbc") << QStringLiteral("Axbc") << 0 << 0.0;
    // An accented letter is raised as well, and it takes the separate non-ASCII path in type().
    QTest::newRow("StringFirstCharUpperAccented")
        << etString << etAlignNone << 0 << 0 << true << brazil << QStringLiteral("\u00E7a")
        << QStringLiteral("\u00C7a") << QStringLiteral("\u00C7a") << 0 << 0.0;
    // Three blanks are needed to reach six; the odd one goes to the left, giving two before and
    // one after.
    QTest::newRow("StringCentred")
        << etString << etAlignCenter << 6 << 0 << false << brazil << QStringLiteral("abc")
        << QStringLiteral("abc") << QStringLiteral("  abc ") << 0 << 0.0;
    // Leading blanks are removed, but the remaining four characters stay whole although the length
    // is 3.
    QTest::newRow("StringLeftNeverCut")
        << etString << etAlignLeft << 3 << 0 << false << brazil << QStringLiteral("  abcd")
        << QStringLiteral("  abcd") << QStringLiteral("abcd") << 0 << 0.0;
}

void tst_TEditXP::typedInputAndExit()
{
    QFETCH(TEditType, editType);
    QFETCH(TEditAlign, editAlign);
    QFETCH(int, length);
    QFETCH(int, precision);
    QFETCH(bool, firstCharUpper);
    QFETCH(QString, locale);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QString, afterExit);
    QFETCH(int, valueInteger);
    QFETCH(double, valueFloat);

    // The settings are made before the focus arrives, since the locale and type already steer the
    // filtering of the first key.
    m_edit->setLocale(QLocale(locale));
    m_edit->setEditType(editType);
    m_edit->setEditAlign(editAlign);
    m_edit->setEditLengthAlign(length);
    m_edit->setEditPrecision(precision);
    m_edit->setFirstCharUpper(firstCharUpper);
    focusEdit();
    type(m_edit, keys);
    QCOMPARE(m_edit->text(), typed);
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTRY_VERIFY(m_next->hasFocus());
    QCOMPARE(m_edit->text(), afterExit);
    QCOMPARE(m_edit->valueInteger(), valueInteger);
    // The cast matches the double of the column, and QCOMPARE compares doubles with a relative
    // tolerance, so 12.34 need not agree to the last bit.
    QCOMPARE(static_cast<double>(m_edit->valueFloat()), valueFloat);
}

void tst_TEditXP::refusedCharacterReachesKeyPressAsFifteen()
{
    std::vector<int> pressed;
    m_edit->setOnKeyPress([&](QObject*, char& key) { pressed.push_back(key); });
    m_edit->setEditType(etInteger);
    focusEdit();
    QTest::keyClicks(m_edit, QStringLiteral("1x2"));
    // The handler still runs for the refused x but sees 15 in its place, and nothing is inserted.
    QCOMPARE(pressed, (std::vector<int>{'1', 15, '2'}));
    QCOMPARE(m_edit->text(), QStringLiteral("12"));
}

void tst_TEditXP::keyPressHandlerMayChangeCharacter()
{
    // The key is passed by reference and read back afterwards: a is typed as b, z set to 0 is
    // dropped, and c goes through unchanged.
    m_edit->setOnKeyPress([](QObject*, char& key) {
        if (key == 'a')
            key = 'b';
        else if (key == 'z')
            key = 0;
    });
    focusEdit();
    QTest::keyClicks(m_edit, QStringLiteral("azc"));
    QCOMPARE(m_edit->text(), QStringLiteral("bc"));
}

void tst_TEditXP::valuesChangeOnlyOnExit()
{
    m_edit->setEditType(etInteger);
    focusEdit();
    QTest::keyClicks(m_edit, QStringLiteral("42"));
    QCOMPARE(m_edit->valueInteger(), 0);
    // Setting the value does not rewrite the text, so value and text can differ until the edit is
    // left.
    m_edit->setValueInteger(5);
    QCOMPARE(m_edit->text(), QStringLiteral("42"));

    int seenByExit = -1;
    QString textSeenByExit;
    m_edit->setOnExit([&](QObject*) {
        seenByExit = m_edit->valueInteger();
        textSeenByExit = m_edit->text();
    });
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTRY_VERIFY(m_next->hasFocus());
    // The exit handler runs before the conversion, so it sees the old value 5 beside the text 42;
    // the value becomes 42 afterwards.
    QCOMPARE(seenByExit, 5);
    QCOMPARE(textSeenByExit, QStringLiteral("42"));
    QCOMPARE(m_edit->valueInteger(), 42);

    // An empty field keeps the value.
    focusEdit();
    m_edit->clear();
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTRY_VERIFY(m_next->hasFocus());
    QCOMPARE(m_edit->valueInteger(), 42);
}

void tst_TEditXP::exitAssignsOncePerPaddingCharacter()
{
    m_edit->setEditType(etInteger);
    m_edit->setEditAlign(etAlignValue);
    m_edit->setEditLengthAlign(5);
    focusEdit();
    QTest::keyClicks(m_edit, QStringLiteral("42"));
    // The spy is attached after typing, so it counts just the changes made by leaving the field.
    QSignalSpy changes(m_edit, &QLineEdit::textChanged);
    QTest::keyClick(m_edit, Qt::Key_Tab);
    QTRY_VERIFY(m_next->hasFocus());
    // Padding 42 to five characters inserts one blank per assignment, so listeners see two, then
    // three blanks after the first, and get three signals in all.
    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral(" 42"));
    QCOMPARE(changes.at(2).at(0).toString(), QStringLiteral("   42"));
}

void tst_TEditXP::messageBoxFromKeyDownLeavesFieldUntouched()
{
    // Must exist before the key is sent, because it receives the request, answers the box and
    // records where the focus was meanwhile.
    AnsweringMessageSeam seam;
    m_edit->setLocale(QLocale(QStringLiteral("pt_BR")));
    m_edit->setEditType(etFloat);
    m_edit->setEditPrecision(2);
    m_edit->setValueFloat(3.5L);
    // Like the screen's enter handler, this one clears the field.
    m_edit->setOnEnter([&](QObject*) {
        // The count is repeated here because setting a handler replaces the one from init(); the
        // expected total is 1.
        ++m_enters;
        m_edit->clear();
    });
    m_edit->setOnKeyDown([](QObject*, TKey& key, TShiftState) {
        // Function key codes are consecutive, so this is F5, the key sent below.
        if (key == VK_F1 + 4)
            showMessage(MessageKind::Error, "Sarvel", "Pedido n\xE3o encontrado.");
    });
    focusEdit();
    QCOMPARE(m_enters, 1);
    const QColor focused = m_edit->color();
    QTest::keyClicks(m_edit, QStringLiteral("12"));
    QTest::keyClick(m_edit, Qt::Key_F5);

    QCOMPARE(seam.requests.size(), std::size_t(1));
    QVERIFY(seam.boxWasUp);
    QVERIFY(seam.focusWhileUp != m_edit); // the box really took the focus
    QTRY_VERIFY(m_edit->hasFocus());
    // Had the exit work run, the precision of 2 would have made this 12,00 and the value 12; a
    // second enter would have cleared the field.
    QCOMPARE(m_edit->text(), QStringLiteral("12"));
    QVERIFY(m_edit->valueFloat() == 3.5L);
    QCOMPARE(m_enters, 1);
    QCOMPARE(m_exits, 0);
    QCOMPARE(m_edit->color(), focused);
}

void tst_TEditXP::focusMovedWhileBoxIsUpRunsExit()
{
    AnsweringMessageSeam seam;
    m_edit->setEditType(etInteger);
    m_edit->setOnKeyDown([&](QObject*, TKey& key, TShiftState) {
        if (key == VK_F1 + 4) {
            showMessage(MessageKind::Information, "Sarvel", "x");
            // The focus is moved on while the edit is still handling the key, so this time leaving
            // is real and the exit must not be lost along with the box's own focus changes.
            m_next->setFocus();
        }
    });
    focusEdit();
    QTest::keyClicks(m_edit, QStringLiteral("12-"));
    QTest::keyClick(m_edit, Qt::Key_F5);
    QVERIFY(seam.boxWasUp);
    QTRY_VERIFY(m_next->hasFocus());
    QCOMPARE(m_exits, 1);
    // The trailing minus has moved to the front and the value is stored, which shows that the full
    // exit work ran once.
    QCOMPARE(m_edit->text(), QStringLiteral("-12"));
    QCOMPARE(m_edit->valueInteger(), -12);
    QCOMPARE(m_edit->color(), m_edit->colorOnNotFocus());
}

void tst_TEditXP::popupRunsNeitherEnterNorExit()
{
    m_edit->setEditType(etInteger);
    m_edit->setEditAlign(etAlignValue);
    m_edit->setEditLengthAlign(5);
    focusEdit();
    QTest::keyClicks(m_edit, QStringLiteral("7"));
    // Installed after the edit has been entered, so it records just the focus events caused by the
    // menu.
    FocusReasons reasons;
    m_edit->installEventFilter(&reasons);
    QMenu menu;
    menu.addAction(QStringLiteral("Colar"));
    // popup() returns at once, unlike exec(), so the test can go on and close the menu itself.
    menu.popup(m_edit->mapToGlobal(QPoint(2, 2)));
    QTRY_VERIFY(menu.isVisible());
    // Waiting for this reason proves that the focus really left, otherwise the unchanged counters
    // would show nothing.
    QTRY_COMPARE(reasons.out, std::vector<Qt::FocusReason>{Qt::PopupFocusReason});
    menu.close();
    QTRY_COMPARE(reasons.in, std::vector<Qt::FocusReason>{Qt::PopupFocusReason});
    QCOMPARE(m_exits, 0);
    QCOMPARE(m_enters, 1);
    // With value alignment to five, exit work would have put four blanks before the 7.
    QCOMPARE(m_edit->text(), QStringLiteral("7"));
}

void tst_TEditXP::focusFromKeyboardOrProgramSelectsAll_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("selected");
    QTest::newRow("tab") << QStringLiteral("tab") << true;
    QTest::newRow("backtab") << QStringLiteral("backtab") << true;
    QTest::newRow("program") << QStringLiteral("program") << true;
    QTest::newRow("shortcut") << QStringLiteral("shortcut") << true;
    QTest::newRow("mouse") << QStringLiteral("mouse") << false;
}

// What is typed after the focus arrives replaces the old text, unless the focus came by a click.
void tst_TEditXP::focusFromKeyboardOrProgramSelectsAll()
{
    QFETCH(QString, how);
    QFETCH(bool, selected);
    // Text and cursor are set while another field has the focus, so a selection found later comes
    // from the focus arriving.
    m_edit->setText(QStringLiteral("1011"));
    m_edit->setCursorPosition(2);
    // The ampersand makes Alt+P the label's shortcut, which passes the focus to its buddy. The
    // label must be shown explicitly, because a child added to a visible window starts hidden and
    // its shortcut would not work.
    auto* buddy = new QLabel(QStringLiteral("&Pedido"), m_window.get());
    buddy->setBuddy(m_edit);
    buddy->show();
    if (how == QLatin1String("tab")) {
        m_last->setFocus();
        QTRY_VERIFY(m_last->hasFocus());
        QTest::keyClick(m_last, Qt::Key_Tab); // wraps round to the first control
    } else if (how == QLatin1String("backtab")) {
        QTest::keyClick(m_next, Qt::Key_Backtab);
    } else if (how == QLatin1String("program")) {
        m_edit->setFocus();
    } else if (how == QLatin1String("shortcut")) {
        QTest::keyClick(m_next, Qt::Key_P, Qt::AltModifier);
    } else {
        // The click lands near the left edge at mid-height, setting the cursor without selecting
        // anything.
        QTest::mouseClick(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, m_edit->height() / 2));
    }
    QTRY_VERIFY(m_edit->hasFocus());
    QCOMPARE(m_edit->selectedText(), selected ? QStringLiteral("1011") : QString());
    QTest::keyClicks(m_edit, QStringLiteral("1001"));
    if (selected)
        QCOMPARE(m_edit->text(), QStringLiteral("1001"));
    else
        QVERIFY(m_edit->text() != QStringLiteral("1001"));
}

// A box shown from a key handler takes the focus; when it is answered the focus comes back and
// the text is selected, so that the next number typed replaces it.
void tst_TEditXP::boxAnsweredLeavesTextSelected()
{
    focusEdit();
    AnsweringMessageSeam seam;
    m_edit->setOnKeyDown([this](QObject*, TKey& key, TShiftState) {
        if (key == VK_RETURN) {
            // Without this the same Enter would carry the focus to the next field once the handler
            // returns.
            m_edit->setSkipFocusMove(true);
            showMessage(MessageKind::Error, "VEK", "Pedido n\xE3o encontrado.");
            m_edit->setFocus();
        }
    });
    QTest::keyClicks(m_edit, QStringLiteral("1011"));
    QTest::keyClick(m_edit, Qt::Key_Return);
    QVERIFY(seam.boxWasUp);
    QTRY_VERIFY(m_edit->hasFocus());
    // The digits were typed with no selection left behind, so finding them selected shows that the
    // returning focus did it.
    QTRY_COMPARE(m_edit->selectedText(), QStringLiteral("1011"));
    QTest::keyClicks(m_edit, QStringLiteral("1001"));
    QCOMPARE(m_edit->text(), QStringLiteral("1001"));
}

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(tst_TEditXP)
#include "tst_TEditXP.moc"
