// The host identifier sent at login: the low 32 bits of the network adapter's hardware
// address, i.e. its first four bytes (first byte lowest); 0 when no adapter qualifies.
#pragma once

#include "base/BaseTypes.h"

DWORD GetAdapterAddress();
