// Virtual-key codes of the remote input messages and the keys they stand for: the viewer maps
// the key he typed to a code, the caster maps the code back to an X key symbol to inject.
#pragma once

#include "base/BaseTypes.h"

namespace screen {

// The virtual-key code of a typed key, 0 when the key has none. qtKey is the Qt key, keypad
// tells whether it came from the numeric keypad, keySym is the X key symbol of the key as typed
// (0 when unknown; it tells the right-hand modifier keys from the left-hand ones). A shifted
// character gives the code of the key it is typed with (US layout: '!' is the key '1').
BYTE VirtualKeyOf(int qtKey, bool keypad, unsigned long keySym);

// The X key symbol a virtual-key code is injected as (0 when it has none).
unsigned long KeySymOfVirtualKey(BYTE vk);

}  // namespace screen
