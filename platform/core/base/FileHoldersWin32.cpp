// On Windows the holders of a file are not looked for.
#include "platform/core/base/FileHolders.h"

namespace vek {

std::string describeFileHolders(const std::string&)
{
    return {};
}

} // namespace vek
