#pragma once

#include <string>

namespace vek {

/// A loaded library (a shared object, a DLL) or the running program itself, released when
/// destroyed. POSIX: dlopen and dlsym; Windows: LoadLibraryW and GetProcAddress. Moves, never
/// copies.
class SharedLibrary
{
public:
    /// Loads the library named name (a file name the system searches for, or a path; UTF-8).
    /// isLoaded() tells whether it worked, error() why not.
    static SharedLibrary load(const std::string& name);
    /// The running executable, whose exported routines routine() then finds.
    static SharedLibrary executable();

    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    bool isLoaded() const { return m_handle != nullptr; }
    /// The system's reason for the last failed load or look-up; empty after success.
    const std::string& error() const { return m_error; }

    /// The address of the exported routine name, or nullptr. The caller casts it to the
    /// routine's type, calling convention included.
    void* routine(const char* name);

private:
    SharedLibrary(void* handle, bool owned, std::string error)
        : m_handle(handle), m_owned(owned), m_error(std::move(error))
    {}

    void* m_handle = nullptr;
    bool m_owned = false;
    std::string m_error;
};

} // namespace vek
