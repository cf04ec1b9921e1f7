// What the replay benchmarks (the recorder's player, the course player) share: the errors of
// delivery against each record's time, and their same-run reference, a plain loop sleeping
// until each record's time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// Bytes that look like compressed pictures: every value, no structure (whole 8-byte steps;
// a shorter tail is left as it was).
inline void FillNoise(std::vector<std::uint8_t>& bytes, std::uint64_t seed) {
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(bytes.data() + i, &x, 8);
    }
}

// The reference of a lesson: the sleeping loop over its records' times (pairs of time and
// type), as ErrorText.
template <typename Records>
std::string ReferenceText(const Records& records) {
    std::vector<unsigned> times;
    for (const auto& [time, type] : records)
        times.push_back(time);
    return ErrorText(SleepUntilErrors(times));
}

// What a replay benchmark's command line asks ([seconds of lesson], 60 by default) and the
// new scratch folder of its run (/tmp/qv-bench-<name>-...); empty when none could be made.
struct ReplayRun {
    double seconds = 60.0;
    unsigned lengthMs = 60000;
    std::filesystem::path dir;
};
inline ReplayRun StartReplayRun(int argc, char** argv, const std::string& name) {
    ReplayRun run;
    run.seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    run.lengthMs = static_cast<unsigned>(std::max(1.0, run.seconds) * 1000);
    std::string pattern = "/tmp/qv-bench-" + name + "-XXXXXX";
    if (const char* made = ::mkdtemp(pattern.data())) run.dir = made;
    return run;
}

}  // namespace benchrep
