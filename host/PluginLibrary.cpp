/*
 * Turns a shared library on disk into a set of callable function pointers. The constructor loads
 * the library and binds every entry point or throws, so a constructed object has no null pointer
 * among them and the calling methods check none. Texts come back through wideResult, which copies
 * them out of the module's memory and has the module free its own string.
 */
#include "host/PluginLibrary.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/ExecutablePath.h"

#include <dlfcn.h>

#include <filesystem>

namespace vek {
namespace {

template <typename Function>
void resolve(void* handle, const std::string& path, const char* name, Function& function)
{
    void* address = dlsym(handle, name);
    if (!address)
        throw Exception("The plug-in " + path + " has no entry point " + name);
    // The cast is unchecked: dlsym matches the name alone, so a module built with another
    // signature still binds and fails only when called.
    function = reinterpret_cast<Function>(address);
}

} // namespace

PluginLibrary::PluginLibrary(const std::string& path) : m_path(path)
{
    // NODELETE: screens the module opened live on in the host's windows.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle) {
        // dlerror clears its message once read, so it is called once and the result kept.
        const char* reason = dlerror();
        throw Exception("Cannot load the plug-in " + path + ": " + (reason ? reason : "unknown"));
    }
    try {
        resolve(m_handle, path, "Description", m_entryPoints.description);
        resolve(m_handle, path, "Category", m_entryPoints.category);
        resolve(m_handle, path, "SelectIcon", m_entryPoints.selectIcon);
        resolve(m_handle, path, "CategoryIcon", m_entryPoints.categoryIcon);
        resolve(m_handle, path, "NewPosition", m_entryPoints.newPosition);
        resolve(m_handle, path, "CallProc", m_entryPoints.callProc);
        resolve(m_handle, path, "SysAllocStringLen", m_entryPoints.sysAllocStringLen);
        resolve(m_handle, path, "SysFreeString", m_entryPoints.sysFreeString);
        resolve(m_handle, path, "SysStringLen", m_entryPoints.sysStringLen);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // released here.
        dlclose(m_handle);
        throw;
    }
}

PluginLibrary::~PluginLibrary()
{
    dlclose(m_handle);
}

std::string PluginLibrary::defaultPath()
{
    std::error_code error;
    const std::filesystem::path executable = executablePath();
    // Without a slash in the name, dlopen looks along the loader's search path instead of in one
    // folder.
    if (executable.empty())
        return "libSarvel.so";
    const std::filesystem::path beside = executable.parent_path() / "libSarvel.so";
#ifdef VEK_INSTALLED_MODULE_DIR
    // An installed host finds the module in its own folder of the library directory, which the
    // build gives relative to the programs' folder so that the prefix may change.
    if (!std::filesystem::exists(beside, error)) {
        // With ../lib/vek as the setting, a host in /usr/bin gets /usr/lib/vek/libSarvel.so once
        // normalised.
        const std::filesystem::path installed =
            executable.parent_path() / VEK_INSTALLED_MODULE_DIR / "libSarvel.so";
        return installed.lexically_normal().string();
    }
#endif
    return beside.string();
}

std::u16string PluginLibrary::wideResult(void (*entry)(char16_t**)) const
{
    char16_t* slot = nullptr;
    entry(&slot);
    std::u16string text;
    // The length comes from the module, not from a terminator, and the copy must precede the
    // release.
    if (slot)
        text.assign(slot, m_entryPoints.sysStringLen(slot));
    m_entryPoints.sysFreeString(slot);
    return text;
}

std::u16string PluginLibrary::description() const
{
    return wideResult(m_entryPoints.description);
}

std::u16string PluginLibrary::category() const
{
    return wideResult(m_entryPoints.category);
}

void PluginLibrary::callProc(const CallProcArguments& arguments) const
{
    // The pointers go through as given, so the caller's strings must last until the call returns.
    m_entryPoints.callProc(arguments.caption, arguments.parent, arguments.token, 0,
                           arguments.database, arguments.user, arguments.password, nullptr);
}

} // namespace vek
