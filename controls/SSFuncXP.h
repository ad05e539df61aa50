#pragma once

#include "controls/EditXPFormat.h"
#include "platform/core/base/VirtualKeys.h"

#include <QColor>
#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

namespace vek {

struct RegionalSettings;

/// A single-line edit with a background colour per state (focused, enabled without the focus,
/// disabled), a flat border that turns dark blue while the mouse is over it or it has the focus,
/// a character that moves the focus on as Tab does, typed input (text, integer, decimal) with
/// filtering of typed characters, and formatting and conversion of the text when the focus
/// leaves it. Property values are plain stored values: setting one repaints or reformats
/// nothing until the next event that uses it.
///
/// The focus arriving from the keyboard or from the program (Tab, a shortcut, setFocus, the
/// window becoming active again) selects the whole text; a mouse click does not.
///
/// Focus moving between controls of the same window runs the enter and exit sequences; the
/// focus leaving for another window or a pop-up and coming back (a message box shown by a key
/// handler) runs neither. Handlers run on the GUI thread; a failure in one goes to the module's
/// exception handler and never leaves the Qt event handler.
class TEditXP : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor colorOnFocus READ colorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(QColor colorOnNotFocus READ colorOnNotFocus WRITE setColorOnNotFocus)
    Q_PROPERTY(QColor colorNotEnabled READ colorNotEnabled WRITE setColorNotEnabled)
    Q_PROPERTY(int editLengthAlign READ editLengthAlign WRITE setEditLengthAlign)
    Q_PROPERTY(int valueInteger READ valueInteger WRITE setValueInteger)
    Q_PROPERTY(int editPrecision READ editPrecision WRITE setEditPrecision)
    Q_PROPERTY(bool firstCharUpper READ firstCharUpper WRITE setFirstCharUpper)

public:
    /// sender is the edit.
    using TNotifyEvent = std::function<void(QObject* sender)>;
    /// The virtual-key code, which the handler may change (0 consumes the key), and the
    /// modifiers held.
    using TKeyEvent = std::function<void(QObject* sender, TKey& key, TShiftState shift)>;
    /// The typed character (Windows-1252), which the handler may change (0 drops it).
    using TKeyPressEvent = std::function<void(QObject* sender, char& key)>;

    /// The outer and inner border colours.
    static constexpr QRgb kBorderColor = 0xFF808080;       // RGB 128, 128, 128
    static constexpr QRgb kBorderActiveColor = 0xFF003873; // RGB 0, 56, 115

    explicit TEditXP(QWidget* parent = nullptr);
    ~TEditXP() override;

    /// The background shown now.
    QColor color() const { return m_color; }
    /// Shows this background now (the state colours replace it at the next state change).
    void setColor(const QColor& color);

    QColor colorOnFocus() const { return m_colorOnFocus; }
    void setColorOnFocus(const QColor& color) { m_colorOnFocus = color; }
    QColor colorOnNotFocus() const { return m_colorOnNotFocus; }
    void setColorOnNotFocus(const QColor& color) { m_colorOnNotFocus = color; }
    QColor colorNotEnabled() const { return m_colorNotEnabled; }
    void setColorNotEnabled(const QColor& color) { m_colorNotEnabled = color; }

    TEditType editType() const { return m_editType; }
    void setEditType(TEditType type) { m_editType = type; }
    /// The Windows-1252 character that moves the focus to the next control.
    char editKeyByTab() const { return m_editKeyByTab; }
    void setEditKeyByTab(char key) { m_editKeyByTab = key; }
    TEditAlign editAlign() const { return m_editAlign; }
    void setEditAlign(TEditAlign align) { m_editAlign = align; }
    std::int32_t editLengthAlign() const { return m_editLengthAlign; }
    void setEditLengthAlign(std::int32_t length) { m_editLengthAlign = length; }
    /// The integer value of the text, set when the focus leaves.
    std::int32_t valueInteger() const { return m_valueInteger; }
    void setValueInteger(std::int32_t value) { m_valueInteger = value; }
    /// The numeric value of the text, set when the focus leaves.
    long double valueFloat() const { return m_valueFloat; }
    void setValueFloat(long double value) { m_valueFloat = value; }
    std::int32_t editPrecision() const { return m_editPrecision; }
    void setEditPrecision(std::int32_t precision) { m_editPrecision = precision; }
    bool firstCharUpper() const { return m_firstCharUpper; }
    void setFirstCharUpper(bool upper) { m_firstCharUpper = upper; }

    /// Raised when the focus enters, before the colour changes.
    void setOnEnter(TNotifyEvent handler) { m_onEnter = std::move(handler); }
    /// Raised when the focus leaves, before any formatting.
    void setOnExit(TNotifyEvent handler) { m_onExit = std::move(handler); }
    /// Raised for every key pressed, before the typed character is filtered.
    void setOnKeyDown(TKeyEvent handler) { m_onKeyDown = std::move(handler); }
    /// Raised for a typed character that the filter let through (refused ones arrive as 15).
    void setOnKeyPress(TKeyPressEvent handler) { m_onKeyPress = std::move(handler); }

    /// Whether the mouse is over the edit, as the border shows it.
    bool mouseOver() const { return m_mouseOver; }

    /// For a key-down handler that places the focus itself: the key being handled now, when it
    /// types EditKeyByTab, does not move the focus on. Each key starts with the move allowed.
    void setSkipFocusMove(bool skip) { m_skipFocusMove = skip; }
    bool skipFocusMove() const { return m_skipFocusMove; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RegionalSettings regionalSettings() const;
    std::string senderName() const;
    void runEnter();
    void runExit();
    void typeCharacter(char character, QKeyEvent& event);
    void onApplicationFocusChanged(QWidget* now);

    QColor m_color;
    QColor m_colorOnFocus;
    QColor m_colorOnNotFocus;
    QColor m_colorNotEnabled;
    TEditType m_editType = etString;
    char m_editKeyByTab = '\r';
    TEditAlign m_editAlign = etAlignNone;
    std::int32_t m_editLengthAlign = 0;
    std::int32_t m_valueInteger = 0;
    long double m_valueFloat = 0;
    std::int32_t m_editPrecision = 0;
    bool m_firstCharUpper = false;
    TNotifyEvent m_onEnter;
    TNotifyEvent m_onExit;
    TKeyEvent m_onKeyDown;
    TKeyPressEvent m_onKeyPress;

    bool m_mouseOver = false;
    char m_decimalSeparator = '.';
    bool m_windowCreated = false;
    bool m_entered = false;
    bool m_skipFocusMove = false;
};

} // namespace vek
