#include "plugin/HostNotifications.h"

#include "plugin/ModuleState.h"
#include "plugin/SarvelGlobal.h"

#include <dlfcn.h>

#include <memory>

namespace vek {
namespace {

using HostRoutine = void(SARVEL_HOST_CALL*)(std::int32_t);

struct LibraryClose
{
    void operator()(void* handle) const noexcept { dlclose(handle); }
};

} // namespace

void notifyHost(const char* routine, std::int32_t token) noexcept
{
    try {
        // The executable is already loaded: this only takes another reference to it.
        const std::unique_ptr<void, LibraryClose> executable(dlopen(nullptr, RTLD_LAZY));
        if (!executable)
            return;
        void* address = dlsym(executable.get(), routine);
        if (!address)
            return;
        reinterpret_cast<HostRoutine>(address)(token);
    } catch (...) {
        // The host is told on a best-effort basis; its failures are not the module's.
    }
}

void NotifyHostOpened() noexcept
{
    notifyHost("SetLibOpen", moduleState().hostToken);
}

void NotifyHostClosed() noexcept
{
    notifyHost("ResetLibOpen", moduleState().hostToken);
}

} // namespace vek
