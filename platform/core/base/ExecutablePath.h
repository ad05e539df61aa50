#pragma once

#include <string>

namespace vek {

/// The full path of the running process's program file (Linux: /proc/self/exe), not of a
/// library loaded into it. Empty when the system does not tell.
std::string executablePath();

/// The folder of executablePath(), ending in "/"; empty when the path is unknown.
std::string executableFolder();

} // namespace vek
