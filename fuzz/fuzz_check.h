// What the fuzz targets assert: a property that does not hold ends the run as a finding.
#pragma once

#include <cstdlib>

namespace fuzzcheck {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace fuzzcheck
