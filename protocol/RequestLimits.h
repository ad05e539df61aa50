#pragma once

#include <chrono>
#include <cstddef>

namespace vek {

/// The limits of every request to the web server, the login's and the statements': the
/// longest wait to establish the connection, and the longest stretch in which no byte moves
/// (a server that accepts and never answers). No limit on the whole request: a long answer
/// that keeps arriving is never cut.
inline constexpr std::chrono::milliseconds kDefaultConnectLimit = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kDefaultStallLimit = std::chrono::minutes(5);

/// The most memory taking one answer may hold by default: its bytes (inflated, when it came
/// compressed) and what its rows cost. A look-up's answer is a few hundred bytes.
inline constexpr std::size_t kDefaultAnswerLimit = std::size_t{512} << 20;

/// The name of the environment variable that sets the answer limit in whole megabytes.
inline constexpr const char* kAnswerLimitVariable = "VEK_ANSWER_LIMIT_MB";

/// The answer limit in bytes: the megabytes of VEK_ANSWER_LIMIT_MB when it holds a whole number
/// from 1 to 1048576, otherwise kDefaultAnswerLimit.
std::size_t answerLimitSetting();

} // namespace vek
