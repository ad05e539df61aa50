#pragma once

#include <cstdint>

namespace vek {

/// A key as key-down and key-up handlers receive it: the platform's virtual-key code. A
/// handler that sets it to 0 consumes the key.
using TKey = std::uint16_t;

/// The modifier keys held during a key event, combined as flags.
enum TShiftStateFlag : int {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
};
using TShiftState = int;

/// Virtual-key codes the module's handlers compare with. Letters and digits are their upper-case
/// character codes ("A" 65, "0" 48).
inline constexpr TKey VK_BACK = 8;
inline constexpr TKey VK_TAB = 9;
inline constexpr TKey VK_RETURN = 13;
inline constexpr TKey VK_SHIFT = 16;
inline constexpr TKey VK_CONTROL = 17;
inline constexpr TKey VK_MENU = 18;
inline constexpr TKey VK_ESCAPE = 27;
inline constexpr TKey VK_SPACE = 32;
inline constexpr TKey VK_PRIOR = 33;
inline constexpr TKey VK_NEXT = 34;
inline constexpr TKey VK_END = 35;
inline constexpr TKey VK_HOME = 36;
inline constexpr TKey VK_LEFT = 37;
inline constexpr TKey VK_UP = 38;
inline constexpr TKey VK_RIGHT = 39;
inline constexpr TKey VK_DOWN = 40;
inline constexpr TKey VK_INSERT = 45;
inline constexpr TKey VK_DELETE = 46;
inline constexpr TKey VK_NUMPAD0 = 96;
inline constexpr TKey VK_MULTIPLY = 106;
inline constexpr TKey VK_ADD = 107;
inline constexpr TKey VK_SUBTRACT = 109;
inline constexpr TKey VK_DECIMAL = 110;
inline constexpr TKey VK_DIVIDE = 111;
inline constexpr TKey VK_F1 = 112;
inline constexpr TKey VK_OEM_1 = 186; // ";"
inline constexpr TKey VK_OEM_PLUS = 187;
inline constexpr TKey VK_OEM_COMMA = 188;
inline constexpr TKey VK_OEM_MINUS = 189;
inline constexpr TKey VK_OEM_PERIOD = 190;
inline constexpr TKey VK_OEM_2 = 191; // "/"
inline constexpr TKey VK_OEM_3 = 192; // "`"
inline constexpr TKey VK_OEM_4 = 219; // "["
inline constexpr TKey VK_OEM_5 = 220; // "\"
inline constexpr TKey VK_OEM_6 = 221; // "]"
inline constexpr TKey VK_OEM_7 = 222; // "'"

} // namespace vek
