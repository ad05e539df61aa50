#pragma once

// The lines by which a benchmark program reports its goals and figures to bench/run (see
// bench/README.md). One line each on standard output, flushed at once:
//
//   goal: WHAT | MEASURED | GOAL | met
//   goal: WHAT | MEASURED | GOAL | not met
//   figure: WHAT | VALUE
//
// WHAT names the measurement ("10000 deliveries, report over baseline"), MEASURED and VALUE
// are the figure as it should be read (a ratio "1.23", "950 look-ups/s"), GOAL is the target
// ("<= 1.5"). None of the texts may hold "|" or a line break.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vek::bench {

/// The median of samples (the upper one of the middle two for an even count); samples must not
/// be empty.
inline double median(std::vector<double> samples)
{
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

/// Runs the sides of a comparison one after the other, starting with side turn % count (turn:
/// the iteration's number), so that each side goes first as often as the others and a change in
/// the machine's other load falls on all of them alike.
inline void inTurn(std::size_t turn, const std::vector<std::function<void()>>& sides)
{
    for (std::size_t i = 0; i < sides.size(); ++i)
        sides[(turn + i) % sides.size()]();
}

/// A number with the given count of decimals, for MEASURED and VALUE.
inline std::string fixed(double value, int decimals = 2)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// Reports one goal and whether it was met; returns met.
inline bool reportGoal(const std::string& what, const std::string& measured,
                       const std::string& goal, bool met)
{
    std::printf("goal: %s | %s | %s | %s\n", what.c_str(), measured.c_str(), goal.c_str(),
                met ? "met" : "not met");
    std::fflush(stdout);
    return met;
}

/// Reports a figure that has no goal of its own (a throughput, a core count).
inline void reportFigure(const std::string& what, const std::string& value)
{
    std::printf("figure: %s | %s\n", what.c_str(), value.c_str());
    std::fflush(stdout);
}

} // namespace vek::bench
