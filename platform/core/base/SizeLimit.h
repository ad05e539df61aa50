#pragma once

#include <cstddef>
#include <string>

namespace vek {

/// The text of the failure when taking an answer would need more memory than limit bytes:
/// "The answer is larger than the limit of 512 MB allows" (whole megabytes as MB, any other
/// limit in bytes).
std::string answerLimitText(std::size_t limit);

} // namespace vek
