// The two values of BOOL results (BOOL itself comes with BmTypes.h): non-zero is success.
#pragma once

#include "BmTypes.h"

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
