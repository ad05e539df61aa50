#pragma once

namespace vek {

// One delivery as the user enters it in the demo session: the order number, then the arrows
// that move from the cash button to the payment type before Enter adds it. A missing order has
// no payment step.
struct ScriptedOrder
{
    const char* number;
    int rightArrows;
    bool exists;
};

// The demo session's orders, the same on every host.
inline constexpr ScriptedOrder kDemoScript[] = {
    {"1001", 0, true},  // cash
    {"1002", 1, true},  // cheque
    {"9999", 0, false}, // no such order: "Pedido não encontrado."
    {"1003", 2, true},  // trade bill
    {"1008", 3, true},  // promissory note
    {"1006", 0, true},  // cash
};

// The pause after each key, as a quick typist leaves it.
inline constexpr int kDemoKeyDelayMs = 15;

} // namespace vek
