#include "controls/SSFuncXP.h"

#include "controls/EditXPText.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/SystemRegionalSettings.h"
#include "platform/qt/widgets/QtKeys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <optional>

namespace vek {
namespace {

// The edit's text as the typed-input rules see it: every assignment goes through setText and
// so raises textChanged.
class LineEditText : public EditXPText
{
public:
    explicit LineEditText(QLineEdit& edit) : m_edit(edit) {}
    std::string text() const override { return qt::toCp1252(m_edit.text()); }
    void setText(const std::string& text) override { m_edit.setText(qt::fromCp1252(text)); }

private:
    QLineEdit& m_edit;
};

// Focus that another window or a pop-up takes and gives back is no move between controls.
bool movesBetweenControls(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// The character a key event types, as one Windows-1252 byte, when the key filter takes it.
std::optional<char> typedCharacter(const QKeyEvent& event, char editKeyByTab)
{
    const QString text = event.text();
    if (text.isEmpty())
        return std::nullopt;
    const std::string bytes = qt::toCp1252(text);
    if (bytes.size() != 1)
        return std::nullopt;
    const char character = bytes[0];
    if (isTypedCharacter(character, editKeyByTab))
        return character;
    return std::nullopt;
}

int qtKeyOfCharacter(char character)
{
    switch (character) {
    case 8:
        return Qt::Key_Backspace;
    case 13:
        return Qt::Key_Return;
    case 27:
        return Qt::Key_Escape;
    default:
        return Qt::Key_unknown;
    }
}

} // namespace

TEditXP::TEditXP(QWidget* parent)
    : QLineEdit(parent), m_colorOnFocus(Qt::white),
      m_colorOnNotFocus(QGuiApplication::palette().color(QPalette::Active, QPalette::ToolTipBase)),
      m_colorNotEnabled(QGuiApplication::palette().color(QPalette::Active, QPalette::Button))
{
    setColor(m_colorOnNotFocus);
    m_decimalSeparator = regionalSettings().decimalSeparator;
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { onApplicationFocusChanged(now); });
}

TEditXP::~TEditXP()
{
    // Destroying a focused edit moves the focus away inside ~QWidget, when this is no TEditXP
    // any more: the focus watch must not reach it then.
    if (qApp)
        disconnect(qApp, nullptr, this, nullptr);
}

void TEditXP::setColor(const QColor& color)
{
    m_color = color;
    QPalette colors = palette();
    colors.setColor(QPalette::Base, color);
    setPalette(colors);
    update();
}

RegionalSettings TEditXP::regionalSettings() const
{
    return qt::regionalSettingsOf(locale());
}

std::string TEditXP::senderName() const
{
    return qt::toCp1252(objectName());
}

void TEditXP::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        setColor(isEnabled() ? m_colorOnNotFocus : m_colorNotEnabled);
}

void TEditXP::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    if (m_windowCreated)
        return;
    m_windowCreated = true;
    if (!isEnabled())
        setColor(m_colorNotEnabled);
    else
        setColor(hasFocus() ? m_colorOnFocus : m_colorOnNotFocus);
}

void TEditXP::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Focus that comes back from another window needs no enter sequence, unless it was given
    // to this edit while that window was up.
    if (movesBetweenControls(event->reason()) || !m_entered)
        runEnter();
    // Focus from the keyboard or from the program selects the whole text, so that what is typed
    // next replaces it; a click places the cursor where it lands, and a pop-up's return (a
    // context menu) keeps the selection the user made.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && hasFocus())
        selectAll();
    update();
}

void TEditXP::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (movesBetweenControls(event->reason()) && m_entered)
        runExit();
    update();
}

void TEditXP::onApplicationFocusChanged(QWidget* now)
{
    // The focus was moved to another control of this window while another window had it:
    // no focus-out reached this edit, but the focus has left it all the same.
    if (m_entered && now && now != this && now->window() == window())
        runExit();
}

void TEditXP::runEnter()
{
    m_entered = true;
    guarded(
        [&] {
            QPointer<TEditXP> alive(this);
            if (m_onEnter)
                m_onEnter(this);
            if (alive)
                setColor(m_colorOnFocus);
        },
        senderName());
}

void TEditXP::runExit()
{
    m_entered = false;
    guarded(
        [&] {
            QPointer<TEditXP> alive(this);
            if (m_onExit)
                m_onExit(this);
            if (!alive)
                return;
            setColor(m_colorOnNotFocus);
            const RegionalSettings settings = regionalSettings();
            if (m_editType == etFloat && m_editPrecision > 0)
                m_decimalSeparator = settings.decimalSeparator;
            const EditExitOptions options{m_editType, m_editAlign, m_editLengthAlign,
                                          m_editPrecision};
            EditValues values{m_valueInteger, m_valueFloat};
            LineEditText text(*this);
            formatEditOnExit(text, options, settings, values);
            if (!alive)
                return;
            m_valueInteger = values.valueInteger;
            m_valueFloat = values.valueFloat;
        },
        senderName());
}

void TEditXP::keyPressEvent(QKeyEvent* event)
{
    // The key-down event comes first, as on the platform: a handler sees Enter before the
    // filter moves the focus on, and may move the focus itself.
    TKey key = qt::virtualKeyOf(*event);
    QPointer<TEditXP> alive(this);
    m_skipFocusMove = false;
    if (m_onKeyDown)
        guarded([&] { m_onKeyDown(this, key, qt::shiftStateOf(event->modifiers())); },
                senderName());
    if (!alive)
        return;

    const std::optional<char> character = typedCharacter(*event, m_editKeyByTab);
    if (character) {
        // A typed character is processed even when the key-down handler consumed the key.
        guarded([&] { typeCharacter(*character, *event); }, senderName());
        return;
    }
    if (key == 0) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TEditXP::typeCharacter(char character, QKeyEvent& event)
{
    event.accept();
    QPointer<TEditXP> alive(this);
    LineEditText text(*this);
    const EditKeyOptions options{m_editType, m_editKeyByTab, isReadOnly(), m_firstCharUpper};
    const EditKeyResult result = filterEditKey(character, text, options, regionalSettings());
    if (result.moveFocus) {
        // Starts from wherever the focus is now within the window.
        if (!m_skipFocusMove)
            focusNextPrevChild(true);
        return;
    }
    char key = result.key;
    if (m_onKeyPress)
        m_onKeyPress(this, key);
    if (!alive || key == 0)
        return;
    if (key == character) {
        QLineEdit::keyPressEvent(&event);
        return;
    }
    const auto code = static_cast<unsigned char>(key);
    if (code < 32 && qtKeyOfCharacter(key) == Qt::Key_unknown)
        return; // a control character, such as a refused one: nothing to insert
    QKeyEvent replaced(QEvent::KeyPress, qtKeyOfCharacter(key), event.modifiers(),
                       qt::fromCp1252(std::string(1, key)), event.isAutoRepeat());
    QLineEdit::keyPressEvent(&replaced);
}

void TEditXP::enterEvent(QEnterEvent* event)
{
    QLineEdit::enterEvent(event);
    m_mouseOver = true;
    update();
}

void TEditXP::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    m_mouseOver = false;
    update();
}

void TEditXP::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // Drawn over the line edit's own frame so that the edit looks flat: the inner line covers
    // the sunken edge in the background colour unless the edit is active.
    const bool active = m_mouseOver || hasFocus();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    painter.setPen(QColor::fromRgb(active ? kBorderActiveColor : kBorderColor));
    painter.drawRect(outer);
    painter.setPen(active ? QColor::fromRgb(kBorderActiveColor) : m_color);
    painter.drawRect(outer.adjusted(1, 1, -1, -1));
}

} // namespace vek
