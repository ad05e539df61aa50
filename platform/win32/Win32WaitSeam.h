#pragma once

namespace vek::win32 {

/// Installs the seam that shows the module's wait windows as small Win32 pop-up windows, painted
/// before open returns, unless a seam is installed already.
void installWin32WaitSeamIfNone();

} // namespace vek::win32
