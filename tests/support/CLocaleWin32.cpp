#include "support/CLocale.h"

namespace vek::test {

// Windows' C run-time has no locale whose decimal point is longer than one byte.
bool setLocaleWithLongDecimalPoint()
{
    return false;
}

} // namespace vek::test
