#pragma once

#include <cstdint>

namespace vek {

/// Calls the host executable's SetLibOpen with the module state's host token. Silent: a host
/// without the routine is not told, and no failure leaves.
void NotifyHostOpened() noexcept;
/// The same with ResetLibOpen; the screen's close handler calls it.
void NotifyHostClosed() noexcept;

/// Looks routine up among the running executable's exports and calls it with token; silent.
void notifyHost(const char* routine, std::int32_t token) noexcept;

} // namespace vek
