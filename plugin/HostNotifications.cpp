#include "plugin/HostNotifications.h"

#include "plugin/ModuleState.h"
#include "plugin/SarvelGlobal.h"

#include "platform/core/base/SharedLibrary.h"

namespace vek {
namespace {

using HostRoutine = void(SARVEL_HOST_CALL*)(std::int32_t);

} // namespace

void notifyHost(const char* routine, std::int32_t token) noexcept
{
    try {
        SharedLibrary executable = SharedLibrary::executable();
        void* address = executable.routine(routine);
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
