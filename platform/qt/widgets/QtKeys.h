#pragma once

#include "platform/core/base/VirtualKeys.h"

#include <Qt>

class QKeyEvent;

namespace vek::qt {

/// The virtual-key code of a Qt key event: Enter on either keyboard part is VK_RETURN, keypad
/// digits and operators have their keypad codes; 0 for a key that has none.
TKey virtualKeyOf(const QKeyEvent& event);
/// The virtual-key code of a Qt key alone (no keypad distinction).
TKey virtualKeyOf(int qtKey);
/// The shift state of Qt keyboard modifiers (Meta is not part of it).
TShiftState shiftStateOf(Qt::KeyboardModifiers modifiers);

} // namespace vek::qt
