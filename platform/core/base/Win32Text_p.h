#pragma once

// Text at the Win32 calls of the base folder's Windows side. Paths are UTF-8 in the core's
// strings (as the bytes of a Linux path are), UTF-16 at the system's calls.

#include <string>
#include <string_view>

namespace vek::detail {

/// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring widePath(std::string_view utf8);
/// UTF-16 to UTF-8.
std::string narrowPath(std::wstring_view wide);
/// The system's text for a GetLastError() value, in Windows-1252, without the closing period
/// and line break ("The system cannot find the file specified").
std::string win32Reason(unsigned long code);

} // namespace vek::detail
