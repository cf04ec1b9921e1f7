// What the replay benchmarks (the recorder's player, the course player) share: the errors of
// delivery against each record's time, and their same-run reference, a plain loop sleeping
// until each record's time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace benchrep {

// The value of rank ceil(p * n) of the sorted values (p 1: the largest); 0 when there are none.
inline double RankPercentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

// "N records, |error| p50 .. ms, p99 .. ms, max .. ms" of signed errors in ms.
inline std::string ErrorText(const std::vector<double>& errors) {
    std::vector<double> magnitude;
    for (double e : errors)
        magnitude.push_back(std::fabs(e));
    char line[160];
    std::snprintf(line, sizeof line, "%zu records, |error| p50 %.2f ms, p99 %.2f ms, max %.2f ms",
                  errors.size(), RankPercentile(magnitude, 0.5), RankPercentile(magnitude, 0.99),
                  RankPercentile(magnitude, 1.0));
    return line;
}

// The reference: a plain loop sleeping until each time (ms from its start, ascending), with
// how late it woke each time.
inline std::vector<double> SleepUntilErrors(const std::vector<unsigned>& timesMs) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> errors;
    errors.reserve(timesMs.size());
    const auto start = Clock::now();
    for (const unsigned time : timesMs) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(time));
        errors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() -
                         time);
    }
    return errors;
}

}  // namespace benchrep
