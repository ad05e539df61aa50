#pragma once

#ifdef _WIN32
#include <winsock2.h>

#include <windows.h>
#endif

namespace vek::test {

/// Whether the program runs under wine (its ntdll has wine_get_version), where a few behaviours
/// of the system's libraries differ from Windows'.
inline bool underWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

} // namespace vek::test
