#pragma once

#include "screens/behaviour/DeliveriesBehaviour.h"
#include "screens/behaviour/DeliveriesFace.h"

#include <functional>
#include <string>

#include <windows.h>

namespace vek {

/// The deliveries screen as a Win32 window: a child of the host's window filling its client
/// area (a window of its own when the host gives none), with the screen's behaviour behind it.
/// It forwards its controls' events to the behaviour and answers what the behaviour asks of
/// them. It frees itself when its window is destroyed.
class DeliveriesWindow : public DeliveriesFace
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

    /// Only the window's end (or a failed creation) frees the screen.
    ~DeliveriesWindow() override;

private:
    explicit DeliveriesWindow(std::function<void()> onClosed);

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void fillParent();

    HWND m_window = nullptr;
    bool m_ownedByWindow = false;
    std::string m_caption;
    std::string m_orderText;
    std::string m_activeControl;
    DeliveriesControl m_checked = DeliveriesControl::RDinheiro;
    bool m_orderFieldMovesFocus = true;
    bool m_panelVisible = false;
    int m_panelLeft = 10;
    // Last: its construction already asks the face, whose state must be up by then.
    DeliveriesBehaviour m_behaviour;
};

} // namespace vek
