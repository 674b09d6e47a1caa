#pragma once

// What every benchmark prints: the suite's figure, its floor's and their
// ratio, each the median of runs taken in turns (suite, floor, suite, ...) so
// that a noisy neighbour on the machine weighs on both alike.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// One line a figure: "<name>: suite <x> <unit>, floor <y> <unit>, ratio <x/y> (goal <= <g>)".
inline void report(const std::string &name, double suite, double floor, const std::string &unit,
                   double goalRatio = 0.0)
{
    const double ratio = floor > 0.0 ? suite / floor : 0.0;
    std::printf("%s: suite %.3f %s, floor %.3f %s, ratio %.2f", name.c_str(), suite, unit.c_str(), floor,
                unit.c_str(), ratio);
    if (goalRatio > 0.0)
        std::printf(" (goal <= %.2f: %s)", goalRatio, ratio <= goalRatio ? "met" : "NOT met");
    std::printf("\n");
    std::fflush(stdout);
}

// A figure with a fixed goal rather than a floor (a lateness, a share of a core).
inline void reportAbsolute(const std::string &name, double value, const std::string &unit, double goal)
{
    std::printf("%s: %.3f %s (goal <= %.3f %s: %s)\n", name.c_str(), value, unit.c_str(), goal, unit.c_str(),
                value <= goal ? "met" : "NOT met");
    std::fflush(stdout);
}

// Figures taken in pairs (suite and floor measured back to back, under the
// same load of the machine): the medians of each side, and as the ratio the
// median of the pairs' own ratios, which a change of the machine's load
// between pairs leaves alone.
inline void reportPaired(const std::string &name, const std::vector<double> &suite, const std::vector<double> &floor,
                         const std::string &unit, double goalRatio = 0.0)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < suite.size() && i < floor.size(); ++i)
        if (floor[i] > 0.0)
            ratios.push_back(suite[i] / floor[i]);
    const double ratio = median(ratios);
    std::printf("%s: suite %.3f %s, floor %.3f %s, ratio %.2f", name.c_str(), median(suite), unit.c_str(),
                median(floor), unit.c_str(), ratio);
    if (goalRatio > 0.0)
        std::printf(" (goal <= %.2f: %s)", goalRatio, ratio <= goalRatio ? "met" : "NOT met");
    std::printf("\n");
    std::fflush(stdout);
}

// Runs suite and floor in turns, `rounds` times each, and reports the medians.
inline void interleaved(const std::string &name, int rounds, const std::function<double()> &suite,
                        const std::function<double()> &floor, const std::string &unit, double goalRatio = 0.0)
{
    std::vector<double> s, f;
    for (int i = 0; i < rounds; ++i) {
        s.push_back(suite());
        f.push_back(floor());
    }
    report(name, median(s), median(f), unit, goalRatio);
}

} // namespace bench
