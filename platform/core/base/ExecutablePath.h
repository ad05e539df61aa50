#pragma once

#include <string>

namespace vek {

/// The full path of the running process's program file (Linux: /proc/self/exe; Windows:
/// GetModuleFileNameW, as UTF-8), not of a library loaded into it. Empty when the system does
/// not tell.
std::string executablePath();

/// The folder of executablePath(), ending in its separator ("/", on Windows "\\"); empty
/// when the path is unknown.
std::string executableFolder();

} // namespace vek
