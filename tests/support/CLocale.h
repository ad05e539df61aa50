#pragma once

namespace vek::test {

/// Sets the C library's locale (LC_ALL) to one whose decimal point takes more than one byte
/// (Pashto, ps_AF.UTF-8: U+066B), as a Qt application sets the user's, making it with localedef
/// in a folder of its own where the system lacks it. False when none can be set here.
bool setLocaleWithLongDecimalPoint();

} // namespace vek::test
