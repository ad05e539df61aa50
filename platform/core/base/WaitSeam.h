#pragma once

#include <memory>
#include <string>

namespace vek {

/// What a wait window shows: its caption and the one line of text inside it (Windows-1252).
struct WaitRequest
{
    std::string caption;
    std::string text;
};

/// A wait window on the screen while a blocking operation runs. Destroying it closes it.
class WaitWindow
{
public:
    virtual ~WaitWindow() = default;
};

/// Where the module's wait windows open, beside the message boxes' seam. The Qt layer installs
/// a seam that shows a real window, painted before open returns; tests install a recorder.
/// Called on the user-interface thread only.
class WaitSeam
{
public:
    virtual ~WaitSeam() = default;
    /// Shows the window and paints it at once; the caller owns it and closes it by destroying
    /// it.
    virtual std::unique_ptr<WaitWindow> open(const WaitRequest& request) = 0;
};

/// Installs the seam (not owned; nullptr removes it) and returns the one it replaces.
WaitSeam* setWaitSeam(WaitSeam* seam);
WaitSeam* waitSeam();

/// Opens a wait window through the installed seam; with no seam installed nothing is shown and
/// the result is null.
std::unique_ptr<WaitWindow> openWaitWindow(const std::string& caption, const std::string& text);

} // namespace vek
