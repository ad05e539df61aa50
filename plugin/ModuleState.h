#pragma once

#include <cstdint>

namespace vek {

/// What the newest CallProc left behind: the window id of the screen it created and the host's
/// token. Nothing clears it when a screen closes. Used on the user-interface thread only.
struct ModuleState
{
    std::uintptr_t screenWindow = 0;
    std::int32_t hostToken = 0;
};

/// The process-wide state of the loaded module.
ModuleState& moduleState();

} // namespace vek
