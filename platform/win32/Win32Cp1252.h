#pragma once

#include <string>

namespace vek::win32 {

/// The module's Windows-1252 text as the system's wide calls take it (MultiByteToWideChar with
/// code page 1252), and back (characters outside the code page become '?').
std::wstring wideFromCp1252(const std::string& text);
std::string cp1252FromWide(const std::wstring& text);

} // namespace vek::win32
