/* The host identifier: the hardware address of a network adapter of this computer.
   Usable from C and C++. */
#pragma once

#include "hostid/BmMiscExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 6-byte hardware address of the chosen adapter in the low 6 bytes, first byte lowest;
   0 when no adapter qualifies. ip (dotted IPv4 text) may be null; an adapter whose first
   IPv4 address equals it is preferred when it comes before the first usual one.
   Adapters are taken in the order the system lists them; the first that qualifies wins:
   - ip is given and equals the adapter's first IPv4 address, or
   - an Ethernet adapter, neither loopback nor point-to-point, with an IPv4 address other
     than 0.0.0.0.
   When none qualifies, the first Ethernet adapter that is not loopback is taken, so that a
   computer with such an adapter always has an identifier. An adapter without a 6-byte
   hardware address other than all zeros is never taken. */
BMMISC_API unsigned long long GetMACAddress(const char* ip);

#ifdef __cplusplus
}
#endif
