/*
 * Sets through setenv, whose 1 overwrites an existing value, or removes through unsetenv.
 */
#include "support/ScopedVariable.h"

#include <cstdlib>

namespace vek::test {

void setVariable(const char* name, const char* value)
{
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

} // namespace vek::test
