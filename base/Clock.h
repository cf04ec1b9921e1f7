// Millisecond clock of the program. Differences are taken unsigned, so wrap-around is
// harmless. Code that a test must drive with a fake clock takes a MsClock.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>

inline std::uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The same clock read at the kernel's tick (a few milliseconds coarse), for about a tenth of
// the cost: for intervals of a second and more measured on hot paths.
inline std::uint32_t CoarseNowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(t.tv_nsec) / 1000000u);
}

// A source of NowMs-style readings; the default is the real clock.
using MsClock = std::function<std::uint32_t()>;

inline MsClock RealClock() {
    return [] { return NowMs(); };
}

inline MsClock CoarseClock() {
    return [] { return CoarseNowMs(); };
}
