#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vek::qt {

/// Windows-1252 bytes of the core to a QString.
QString fromCp1252(std::string_view text);
/// A QString to Windows-1252 bytes; characters outside the code page become "?".
std::string toCp1252(const QString& text);

} // namespace vek::qt
