#include "platform/core/base/StateFolder.h"

#include "platform/core/base/Win32Text_p.h"

#include <windows.h>

namespace vek {

std::string userStateFolder(const std::string& application)
{
    std::wstring base(32768, L'\0');
    const DWORD length =
        ::GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), static_cast<DWORD>(base.size()));
    if (length == 0 || length >= base.size())
        return {};
    base.resize(length);
    // Only an absolute path: a drive and a separator ("C:\...") or a UNC path ("\\server\...").
    const bool drive = base.size() >= 3 && base[1] == L':' && (base[2] == L'\\' || base[2] == L'/');
    const bool unc = base.rfind(L"\\\\", 0) == 0;
    if (!drive && !unc)
        return {};
    std::string folder = detail::narrowPath(base);
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder + application + "\\";
}

} // namespace vek
