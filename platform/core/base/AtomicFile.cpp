#include "platform/core/base/AtomicFile.h"

#include <system_error>

// The parts of the file helpers that both systems share; the rest is in AtomicFilePosix.cpp and
// AtomicFileWin32.cpp.
namespace vek {

std::string systemReason(int code)
{
    return std::generic_category().message(code);
}

} // namespace vek
