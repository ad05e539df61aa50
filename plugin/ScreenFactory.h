#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vek {

class PluginScreen;

/// Makes the deliveries screens of the entry points and positions their windows. The module
/// links the Qt factory; the i386 boundary test links a recording stand-in.
class ScreenFactory
{
public:
    virtual ~ScreenFactory() = default;

    /// Creates a new screen as a child of the host window parent, filling its client area.
    /// The screen owns itself and frees itself when closed; the returned object only drives it
    /// and may be dropped at once. Throws when the screen cannot be created.
    virtual std::unique_ptr<PluginScreen> create(std::uintptr_t parent) = 0;

    /// Hides the window named by windowId, then shows it maximised. Returns the platform's
    /// answer to the second request: non-zero only when the window was visible before it.
    /// An id that names no window (0, or a screen already closed) does nothing and answers 0.
    virtual std::uint32_t newPosition(std::uintptr_t windowId) = 0;

    /// Appends a failure that kept a screen from opening to the error log, as a record like
    /// any other: description and kind of the failure, module the screen's caption. Never fails.
    virtual void logFailure(const std::string& description, const std::string& kind,
                            const std::string& module) noexcept = 0;
};

/// The factory of this build.
ScreenFactory& screenFactory();

} // namespace vek
