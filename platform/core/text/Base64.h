#pragma once

#include <string>
#include <string_view>

namespace vek {

/// Standard base64 (A-Z a-z 0-9 + /) with "=" padding and no line breaks.
std::string toBase64(std::string_view bytes);
/// Reads base64, skipping blanks and line breaks; false on any other character or bad padding.
bool fromBase64(std::string_view text, std::string& bytes);

} // namespace vek
