#include "platform/core/base/StateFolder.h"

#include <cstdlib>

namespace vek {

std::string userStateFolder(const std::string& application)
{
    // A relative value is to be ignored, as the base-directory convention says.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/state";
    }
    if (base.back() != '/')
        base += '/';
    return base + application + "/";
}

} // namespace vek
