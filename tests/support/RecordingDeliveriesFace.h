#pragma once

#include "platform/core/base/Exception.h"
#include "screens/DeliveryTotals.h"
#include "screens/behaviour/DeliveriesBehaviour.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vek {

/// The read-only texts as a test failure shows them.
inline void PrintTo(const OrderTexts& texts, std::ostream* out)
{
    *out << '{' << texts.data << " | " << texts.total << " | " << texts.codCliente << " | "
         << texts.nomeRazao << " | " << texts.cidade << '}';
}

} // namespace vek

namespace vek::test {

/// A face of the deliveries screen without widgets: it keeps what a person would see (the
/// order field's text, the selected payment type, the control with the focus, the read-only
/// texts, each report shown) and records every call. Like a toolkit's face it tells the
/// behaviour when a control receives the focus (the order field's enter handler, the payment
/// buttons' selection), and its close request goes back to the behaviour's close as a window's
/// would. Set behaviour once the behaviour exists.
class RecordingDeliveriesFace : public DeliveriesFace
{
public:
    /// One report shown: the five totals and the list's records at that moment.
    struct Report
    {
        DeliveryTotalTexts totals;
        int records = 0;
    };

    std::string orderText() const override { return order; }
    void setOrderText(const std::string& text) override { order = text; }
    void setOrderFieldMovesFocus(bool moves) override { orderFieldMovesFocus = moves; }

    bool isChecked(DeliveriesControl button) const override
    {
        if (failOnChecked)
            throw Exception(failOnChecked);
        return checked == button;
    }
    void check(DeliveriesControl button) override { checked = button; }
    void moveFocus(DeliveriesControl control) override
    {
        focusMoves.push_back(control);
        const bool entering = focused != control;
        focused = control;
        if (!entering || !behaviour)
            return;
        if (control == DeliveriesControl::EPedido)
            behaviour->EPedidoEnter();
        else if (control != DeliveriesControl::G1)
            behaviour->paymentFocused(control, false);
    }

    std::string activeControlName() const override { return activeName; }
    std::string caption() const override { return screenCaption; }

    void showOrder(const OrderTexts& texts) override { shown = texts; }

    void runReport(TClientDataSet& list, const DeliveryTotalTexts& totals) override
    {
        reports.push_back(Report{totals, list.recordCount()});
        if (onReport)
            onReport();
    }

    void closeScreen() override
    {
        ++closeRequests;
        if (behaviour)
            closedByRequest = behaviour->closeRequested();
    }

    DeliveriesBehaviour* behaviour = nullptr;

    std::string order;
    std::optional<bool> orderFieldMovesFocus;
    std::optional<DeliveriesControl> checked;
    std::optional<DeliveriesControl> focused;
    std::vector<DeliveriesControl> focusMoves;
    std::string activeName;
    std::string screenCaption;
    OrderTexts shown;
    std::vector<Report> reports;
    /// Runs while the report's preview is up, as the user's input during it would.
    std::function<void()> onReport;
    /// When set, reading a payment button fails with this message, as a widget gone wrong.
    const char* failOnChecked = nullptr;
    int closeRequests = 0;
    bool closedByRequest = false;
};

} // namespace vek::test
