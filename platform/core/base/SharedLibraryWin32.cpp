/*
 * Wraps a module handle, with m_owned telling whether a reference must be given back. load() takes
 * a reference and owns it, while executable() borrows the handle, so the destructor and move
 * assignment check both the handle and the flag before FreeLibrary. Failures become text in
 * m_error.
 */
#include "platform/core/base/SharedLibrary.h"

#include "platform/core/base/Win32Text_p.h"

#include <utility>

#include <windows.h>

namespace vek {
namespace {

HMODULE moduleOf(void* handle)
{
    return static_cast<HMODULE>(handle);
}

} // namespace

SharedLibrary SharedLibrary::load(const std::string& name)
{
    // No error box of the system's for a missing library: the caller reports it.
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = ::LoadLibraryW(detail::widePath(name).c_str());
    // Read before the error mode is restored, since a further system call may replace the thread's
    // last error.
    const DWORD code = ::GetLastError();
    ::SetErrorMode(previous);
    return SharedLibrary(handle, handle != nullptr,
                         handle ? std::string() : detail::win32Reason(code));
}

SharedLibrary SharedLibrary::executable()
{
    // The process's own module: no reference is taken, so none is released.
    HMODULE handle = ::GetModuleHandleW(nullptr);
    return SharedLibrary(handle, false,
                         handle ? std::string() : detail::win32Reason(::GetLastError()));
}

// The source is left with a null handle and no ownership, so its destructor releases nothing.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_owned(std::exchange(other.m_owned, false)), m_error(std::move(other.m_error))
{}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    // Without this check, a self-move would free the library and then keep its handle.
    if (this != &other) {
        if (m_handle && m_owned)
            ::FreeLibrary(moduleOf(m_handle));
        m_handle = std::exchange(other.m_handle, nullptr);
        m_owned = std::exchange(other.m_owned, false);
        m_error = std::move(other.m_error);
    }
    return *this;
}

SharedLibrary::~SharedLibrary()
{
    if (m_handle && m_owned)
        ::FreeLibrary(moduleOf(m_handle));
}

void* SharedLibrary::routine(const char* name)
{
    // Returns before GetProcAddress, which would take a null module for the program itself; the
    // load's error text stays.
    if (!m_handle)
        return nullptr;
    const FARPROC address = ::GetProcAddress(moduleOf(m_handle), name);
    m_error = address ? std::string() : detail::win32Reason(::GetLastError());
    return reinterpret_cast<void*>(address);
}

} // namespace vek
