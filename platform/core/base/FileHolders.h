#pragma once

#include <string>

namespace vek {

/// A sentence naming the other processes that hold the file at path open, for a failure to
/// share it: the programs and process ids of this account's that do (a scan of /proc), or,
/// when none of them can be seen to, a program of another account. Empty when path names no
/// file, and on Windows, where the holders are not looked for.
std::string describeFileHolders(const std::string& path);

} // namespace vek
