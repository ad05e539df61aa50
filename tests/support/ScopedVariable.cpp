/*
 * Copies the variable's old value before setVariable replaces it; the destructor hands that copy
 * back, or nullptr when none existed.
 */
#include "support/ScopedVariable.h"

#include <cstdlib>

namespace vek::test {

ScopedVariable::ScopedVariable(const char* name, const char* value) : m_name(name)
{
    if (const char* old = std::getenv(name))
        m_old = old;
    setVariable(name, value);
}

ScopedVariable::~ScopedVariable()
{
    setVariable(m_name.c_str(), m_old ? m_old->c_str() : nullptr);
}

} // namespace vek::test
