#pragma once

#include <optional>
#include <string>

namespace vek::test {

/// Sets (value) or unsets (nullptr) an environment variable of this process for its lifetime,
/// then puts the earlier state back. POSIX: setenv; Windows: SetEnvironmentVariableW and the C
/// library's copy of the environment, so that getenv and GetEnvironmentVariableW both see it.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value);
    ScopedVariable(const char* name, const std::string& value) : ScopedVariable(name, value.c_str())
    {
    }
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

/// Sets name to value, or unsets it for nullptr.
void setVariable(const char* name, const char* value);

} // namespace vek::test
