#pragma once

#include "screens/behaviour/DeliveriesBehaviour.h"
#include "screens/behaviour/DeliveriesFace.h"

#include "platform/core/dataset/DataSetListener.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include <commctrl.h>

namespace vek {

/// The deliveries screen as a Win32 window: a child of the host's window filling its client
/// area (a window of its own when the host gives none), with the screen's behaviour behind it.
/// It forwards its controls' events to the behaviour and answers what the behaviour asks of
/// them. It frees itself when its window is destroyed.
class DeliveriesWindow : public DeliveriesFace, private DataSetListener
{
public:
    /// Creates the window; onClosed runs once the screen has closed. Throws when the system
    /// refuses the window.
    static DeliveriesWindow* create(HWND parent, std::function<void()> onClosed);

    HWND handle() const { return m_window; }
    DeliveriesBehaviour& behaviour() { return m_behaviour; }

    /// The width of the screen's client area.
    int width() const;
    /// The working panel Grupo1: its width, its left edge, shown.
    int panelWidth() const;
    void setPanelLeft(int left);
    void showPanel();
    void styleGridTitles();
    void focusOrderField();
    /// Shows the window (it is visible from its creation on) and offers a list a crash left.
    void showAndRecover();
    void setCaption(const std::string& caption);

    // DeliveriesFace
    std::string orderText() const override;
    void setOrderText(const std::string& text) override;
    void setOrderFieldMovesFocus(bool moves) override;
    bool isChecked(DeliveriesControl button) const override;
    void check(DeliveriesControl button) override;
    void moveFocus(DeliveriesControl control) override;
    std::string activeControlName() const override;
    std::string caption() const override;
    void showOrder(const OrderTexts& texts) override;
    void runReport(TClientDataSet& list, const DeliveryTotalTexts& totals) override;
    void closeScreen() override;

    /// The control of the form's widget name (nullptr for none): for the tests' eyes and hands.
    HWND control(const std::string& name) const;

    /// Only the window's end (or a failed creation) frees the screen.
    ~DeliveriesWindow() override;

private:
    explicit DeliveriesWindow(std::function<void()> onClosed);

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void fillParent();
    void createControls();
    HWND controlOf(DeliveriesControl control) const;
    std::string nameOf(HWND control) const;
    // A control's own messages, before its class's procedure.
    static LRESULT CALLBACK controlProcedure(HWND control, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    LRESULT controlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam, bool& done);
    void orderFieldChar(HWND edit, char key, bool& done);
    void orderFieldKeyDown(HWND edit, WPARAM key, bool& done);
    void paymentKey(HWND button, UINT message, WPARAM key, bool& done);
    void moveFocusAlongTabOrder(HWND from, bool backwards);
    void command(HWND control, int notification);
    /// Sizes the control to its text in its font plus margin, never narrower than atLeast; a
    /// blank text keeps the width the control has.
    void sizeToText(HWND text, int margin = 0, int atLeast = 0);
    void refillGrid();
    LRESULT drawGridTitle(NMCUSTOMDRAW& draw);
    void dataSetEvent(TClientDataSet& dataSet, DataEvent event, const TField* field) override;

    HWND m_window = nullptr;
    bool m_ownedByWindow = false;
    std::string m_caption;
    std::string m_activeControl;
    bool m_orderFieldMovesFocus = true;
    std::map<std::string, HWND> m_controls;
    std::vector<HWND> m_tabOrder;
    std::vector<HFONT> m_fonts;
    HBRUSH m_faceBrush = nullptr;
    HBRUSH m_infoBrush = nullptr;
    HBRUSH m_whiteBrush = nullptr;
    bool m_filling = false;
    bool m_titlesStyled = false;
    HFONT m_titleFont = nullptr;
    // Last: its construction already asks the face, whose state must be up by then.
    DeliveriesBehaviour m_behaviour;
};

} // namespace vek
