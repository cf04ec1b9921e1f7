// A digest of what a board holds that does not depend on the order its objects came in: the
// object count and a sum over their id pairs. Whoever follows a running program compares
// boards by it (the test driver prints it as "whiteboard: N objects, ids X").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/BaseTypes.h"

namespace board_digest {

// One object's share of the sum.
inline std::uint64_t Term(DWORD id1, DWORD id2) {
    std::uint64_t h = (static_cast<std::uint64_t>(id1) << 32) | id2;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

inline std::string Line(int count, std::uint64_t sum) {
    char line[80];
    std::snprintf(line, sizeof line, "whiteboard: %d objects, ids %016llx", count,
                  static_cast<unsigned long long>(sum));
    return line;
}

}  // namespace board_digest
