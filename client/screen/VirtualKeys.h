// Virtual-key codes of the remote input messages and the Qt keys they stand for.
#pragma once

#include "base/BaseTypes.h"

namespace screen {

// The virtual-key code of a Qt key, 0 when the key has none.
BYTE QtKeyToVirtualKey(int qtKey);

}  // namespace screen
