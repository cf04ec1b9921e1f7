// Millisecond clock of the program. Differences are taken unsigned, so wrap-around is
// harmless. Code that a test must drive with a fake clock takes a MsClock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

inline std::uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A source of NowMs-style readings; the default is the real clock.
using MsClock = std::function<std::uint32_t()>;

inline MsClock RealClock() {
    return [] { return NowMs(); };
}
