/*
 * Builds the single shared state on the first call and returns that same object afterwards.
 */
#include "plugin/ModuleState.h"

namespace vek {

ModuleState& moduleState()
{
    static ModuleState state;
    return state;
}

} // namespace vek
