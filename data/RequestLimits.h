#pragma once

namespace vek {

/// The limits of every request to the web server, the login's and the statements': the
/// longest wait to establish the connection, and the longest stretch in which no byte moves
/// (a server that accepts and never answers). No limit on the whole request: a long answer
/// that keeps arriving is never cut.
inline constexpr long kDefaultConnectMilliseconds = 30'000;
inline constexpr long kDefaultStallSeconds = 300;

} // namespace vek
