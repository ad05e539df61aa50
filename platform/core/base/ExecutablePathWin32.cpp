#include "platform/core/base/ExecutablePath.h"

#include "platform/core/base/Win32Text_p.h"

#include <vector>

#include <windows.h>

namespace vek {

std::string executablePath()
{
    // The process's own module (nullptr), not the DLL this code is linked into.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A full buffer means a cut path: grow and retry.
        if (length < buffer.size())
            return detail::narrowPath(std::wstring_view(buffer.data(), length));
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string executableFolder()
{
    const std::string path = executablePath();
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return {};
    return path.substr(0, separator + 1);
}

} // namespace vek
