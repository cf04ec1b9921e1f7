// Millisecond clock of the library. Differences are taken unsigned so wrap-around is
// harmless.
#pragma once

#include <chrono>
#include <cstdint>

namespace bmnet {

inline std::uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace bmnet
