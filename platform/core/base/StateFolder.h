#pragma once

#include <string>

namespace vek {

/// The folder where application keeps its state for this user, ending in "/":
/// $XDG_STATE_HOME/application/ when that variable holds an absolute path, else
/// $HOME/.local/state/application/. Empty when neither is known. The folder may not exist yet.
std::string userStateFolder(const std::string& application);

} // namespace vek
