#include "support/ScopedVariable.h"

#include <cstdlib>
#include <string>

#include <windows.h>

namespace vek::test {

void setVariable(const char* name, const char* value)
{
    // The test values are ASCII: each byte widens to one UTF-16 unit.
    const std::string text = value ? value : "";
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const std::wstring wideValue(text.begin(), text.end());
    // The C library keeps a copy of its own, which getenv reads ("" removes the name there and
    // in the system's block); the system's block is set last, so that an empty value stays.
    ::_putenv_s(name, text.c_str());
    ::SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr);
}

} // namespace vek::test
