/*
 * Wraps dlopen, dlsym and dlclose in an object that holds one reference to a library. A failed
 * load still yields an object, with a null handle and the reason in m_error. Moving hands the
 * reference over and empties the source, so each reference is closed once.
 */
#include "platform/core/base/SharedLibrary.h"

#include <utility>

#include <dlfcn.h>

namespace vek {
namespace {

std::string lastError()
{
    const char* text = dlerror();
    return text ? text : "unknown error";
}

} // namespace

SharedLibrary SharedLibrary::load(const std::string& name)
{
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of libraries loaded later.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    return SharedLibrary(handle, handle != nullptr, handle ? std::string() : lastError());
}

SharedLibrary SharedLibrary::executable()
{
    // The executable is already loaded: this only takes another reference to it.
    void* handle = dlopen(nullptr, RTLD_LAZY);
    return SharedLibrary(handle, handle != nullptr, handle ? std::string() : lastError());
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_owned(std::exchange(other.m_owned, false)), m_error(std::move(other.m_error))
{}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        if (m_handle && m_owned)
            dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_owned = std::exchange(other.m_owned, false);
        m_error = std::move(other.m_error);
    }
    return *this;
}

SharedLibrary::~SharedLibrary()
{
    if (m_handle && m_owned)
        dlclose(m_handle);
}

void* SharedLibrary::routine(const char* name)
{
    // Leaves m_error as it is, so the reason for a failed load stays readable.
    if (!m_handle)
        return nullptr;
    // Drops any older pending error, so that lastError() below reports this look-up.
    dlerror();
    void* address = dlsym(m_handle, name);
    m_error = address ? std::string() : lastError();
    return address;
}

} // namespace vek
