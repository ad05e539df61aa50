#pragma once

#include <string>

namespace vek {

/// The folder where application keeps its state for this user, ending in "/":
/// $XDG_STATE_HOME/application/ when that variable holds an absolute path, else
/// $HOME/.local/state/application/. Empty when neither is known. The folder may not exist yet.
/// On Windows: %LOCALAPPDATA%\application\ (UTF-8), empty when that is no absolute path.
std::string userStateFolder(const std::string& application);

} // namespace vek
