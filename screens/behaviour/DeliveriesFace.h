#pragma once

#include <string>

namespace vek {

class TClientDataSet;
struct DeliveryTotalTexts;

/// The controls of the deliveries screen that its behaviour moves the focus to or reads: the
/// order field, the payment-type group and its four buttons in screen order.
enum class DeliveriesControl { EPedido, G1, RDinheiro, RCheque, RDuplicata, RPromissoria };

/// What the read-only texts of the screen show of the looked-up order: each field of the
/// look-up query as the field displays it (Windows-1252), blank while the query is closed or
/// empty.
struct OrderTexts
{
    std::string data;
    std::string total;
    std::string codCliente;
    std::string nomeRazao;
    std::string cidade;

    bool operator==(const OrderTexts&) const = default;
};

/// What the deliveries screen's behaviour asks of the widgets of one toolkit. The face builds
/// the widgets, forwards their events to the behaviour and answers these calls; the message
/// boxes and the wait window open through the core's seams (showMessage, openWaitWindow), and
/// the grid's current row is the delivery list's current record, which the face's data-aware
/// grid keeps. Every call comes on the user-interface thread; texts are Windows-1252.
class DeliveriesFace
{
public:
    virtual ~DeliveriesFace() = default;

    /// The text of the order field EPedido.
    virtual std::string orderText() const = 0;
    virtual void setOrderText(const std::string& text) = 0;
    /// Whether the Enter being handled in the order field goes on, after its key-down handler,
    /// to the field's own move of the focus to the next control (true) or stops there.
    virtual void setOrderFieldMovesFocus(bool moves) = 0;

    /// Whether the payment-type button is the selected one of the four.
    virtual bool isChecked(DeliveriesControl button) const = 0;
    /// Makes the payment-type button the selected one; the others lose the selection.
    virtual void check(DeliveriesControl button) = 0;
    /// Moves the keyboard focus to the control.
    virtual void moveFocus(DeliveriesControl control) = 0;

    /// The component name of the screen's active control (the one with the focus, or the last
    /// one that had it); empty when none has had it.
    virtual std::string activeControlName() const = 0;
    /// The screen's caption.
    virtual std::string caption() const = 0;

    /// The read-only texts now show texts.
    virtual void showOrder(const OrderTexts& texts) = 0;

    /// Builds the deliveries report from list with the five totals and shows its preview
    /// modally; returns once the preview is closed and the report form is let go.
    virtual void runReport(TClientDataSet& list, const DeliveryTotalTexts& totals) = 0;

    /// Sends the screen a close request: a close that waited for a running action.
    virtual void closeScreen() = 0;
};

} // namespace vek
