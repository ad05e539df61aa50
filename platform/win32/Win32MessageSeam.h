#pragma once

namespace vek::win32 {

/// Installs the seam that shows the module's boxes with MessageBoxW, owned by the window that
/// is active in this thread, unless a seam is installed already (a test's recorder).
void installWin32MessageSeamIfNone();

} // namespace vek::win32
