#pragma once

#include <string>

namespace vek::test {

/// A path of the Linux machine as this build's programs name it: unchanged on Linux; under
/// wine on drive Z:, which wine maps to the root, with backslashes.
inline std::string hostPath(std::string path)
{
#ifdef _WIN32
    if (path.empty() || path.front() != '/')
        return path;
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    return "Z:" + path;
#else
    return path;
#endif
}

} // namespace vek::test
