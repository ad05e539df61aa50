#pragma once

#include "plugin/ScreenFactory.h"

namespace vek {

/// The module's screen factory: deliveries screens as Qt widgets inside the host's windows,
/// on the host's QApplication.
class QtScreenFactory : public ScreenFactory
{
public:
    std::unique_ptr<PluginScreen> create(std::uintptr_t parent) override;
    std::uint32_t newPosition(std::uintptr_t windowId) override;
    void logFailure(const std::string& description, const std::string& kind,
                    const std::string& module) noexcept override;
};

} // namespace vek
