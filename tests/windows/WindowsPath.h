#pragma once

#include <string>

namespace vek::test {

/// A path of the Linux machine as wine's programs name it: on drive Z:, which wine maps to the
/// root, with backslashes. Other paths are kept.
inline std::string windowsPath(std::string path)
{
    if (path.empty() || path.front() != '/')
        return path;
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return "Z:" + path;
}

} // namespace vek::test
